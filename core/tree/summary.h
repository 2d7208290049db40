#pragma once
// The summary of a whole scan and its short list of largest folders.
#include <cstdint>
#include <vector>

#include "core/tree/scan_tree.h"
#include "core/tree/tree_queries.h"

namespace halvex {

struct ScanSummary {
  NodeView root;  // the "Deleted" view when node 0 is removed
  uint64_t totalBytes = 0;
  uint64_t totalFiles = 0;
  uint64_t totalDirs = 0;       // live folders, the root included
  uint64_t unreadableDirs = 0;  // live folders whose listing failed (not a mount point left out)
  ByRating byRating;
  uint64_t reclaimableBytes = 0;  // topmost live folders whose whole live subtree is Safe
  std::vector<NodeView> largest;  // at most 10
  uint64_t scanMs = 0;
  bool cancelled = false;
};

// The tree must hold node 0.
ScanSummary tree_summary(const ScanTree& tree, const RuleReasons& reasons);

// Up to `limit` live folders (never node 0), largest first, none inside another: a folder
// holding at least 80 % of a listed ancestor's bytes takes that ancestor's place.
std::vector<NodeId> largest_items(const ScanTree& tree, size_t limit);

}  // namespace halvex
