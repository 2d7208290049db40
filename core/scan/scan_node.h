#pragma once
// A folder as a plain recursive value, flattened into the arena by build_node_arena: how a
// tree is made by hand. The walk itself records folders in the compact WalkFolder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"

namespace halvex {

// A file of this folder that has other names too (hard links): its bytes belong to the
// first of its names in breadth-first order, which is known only once the tree is built.
struct SharedFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t bytes = 0;  // counted in the folder's `bytes` until build_node_arena settles it
};

struct ScanNode {
  std::string name;               // as the listing gave it; empty for the root
  std::vector<ScanNode> children;  // subfolders, in listing order
  uint64_t bytes = 0;              // size on disk of the folder's own files
  uint64_t files = 0;              // number of own files, links included
  std::optional<ScanIssue> issue;  // why the listing failed
  std::vector<SharedFile> shared;  // own files with several names, in listing order
  uint64_t inode = 0;              // of the folder as listed

  ScanNode() = default;
  explicit ScanNode(std::string n) : name(std::move(n)) {}
  ScanNode(ScanNode&&) noexcept = default;
  ScanNode& operator=(ScanNode&& o) noexcept;
  ScanNode(const ScanNode&) = delete;
  ScanNode& operator=(const ScanNode&) = delete;
  // Takes the subtree apart with an explicit stack: a chain of any depth is freed
  // without recursing once per level.
  ~ScanNode();
};

}  // namespace halvex
