#pragma once
// Turns a walk's result (the walk's own WalkFolder records, or a ScanNode tree made by hand)
// into the node arena of a ScanTree.
#include <cstddef>
#include <cstdint>

#include "core/scan/scan_node.h"
#include "core/tree/scan_tree.h"

namespace halvex {

struct WalkFolder;  // core/scan/walk_folder.h

// Flattens the walk's result breadth first into `tree.nodes` (which must be empty). A file
// with several names keeps its bytes only at the first name met breadth first (listing
// order within a folder); its other names stay files of 0 bytes, and `tree.linked` keeps
// them all. Returns the bytes so taken off the folders' own sizes.
uint64_t build_node_arena(ScanNode root, ScanTree& tree);
// The size of the tree that a walk's result makes, which the walk counts as it goes.
struct ArenaSize {
  size_t nodes = 0;
  size_t name_bytes = 0;
};
uint64_t build_node_arena(const WalkFolder& root, ArenaSize size, ScanTree& tree);

}  // namespace halvex
