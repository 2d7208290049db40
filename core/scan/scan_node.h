#pragma once
// The walk's result for one folder: a plain recursive value, flattened into the arena by
// build_node_arena.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"

namespace halvex {

struct ScanNode {
  std::string name;               // as the listing gave it; empty for the root
  std::vector<ScanNode> children;  // subfolders, in listing order
  uint64_t bytes = 0;              // size on disk of the folder's own files
  uint64_t files = 0;              // number of own files, links included
  std::optional<ScanIssue> issue;  // why the listing failed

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
