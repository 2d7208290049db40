#pragma once
// Builds small scan trees by hand, laid out as a scan lays them out (ids breadth first, each
// folder's subfolders consecutive in listing order):
//   make_tree(folder("", 0, folder("a", 100, folder("b", 80))), "/data")
// is the scanned folder /data holding a folder a with 100 bytes in one own file and one
// subfolder b.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/scan/arena_build.h"
#include "core/scan/scan_node.h"
#include "core/tree/scan_tree.h"

namespace halvex::test {

// A folder holding `bytes` in one own file (none when 0), with the given subfolders.
template <class... Kids>
ScanNode folder(std::string name, uint64_t bytes, Kids&&... kids) {
  ScanNode node(std::move(name));
  node.bytes = bytes;
  node.files = bytes > 0 ? 1 : 0;
  (node.children.push_back(std::forward<Kids>(kids)), ...);
  return node;
}

// The tree of a scan of `root_path` that found `root`, summed.
inline ScanTree make_tree(ScanNode root, std::string root_path = "/data") {
  ScanTree tree;
  tree.root = std::move(root_path);
  build_node_arena(std::move(root), tree);
  reaggregate(tree);
  return tree;
}

// The id of the folder at `rel` below the root ("a/b"; "" is the root), removed or not;
// kNoNode when there is none.
inline NodeId find_node(const ScanTree& tree, std::string_view rel) {
  NodeId id = 0;
  while (!rel.empty()) {
    const size_t slash = rel.find('/');
    const std::string_view part = rel.substr(0, slash);
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    const TreeNode& node = tree.nodes[id];
    NodeId found = kNoNode;
    for (NodeId c = node.first_child; c < node.first_child + node.child_count && found == kNoNode; ++c)
      if (tree.name(c) == part) found = c;
    if (found == kNoNode) return kNoNode;
    id = found;
  }
  return id;
}

// Sets a folder's own rating and sums the tree again.
inline void rate(ScanTree& tree, NodeId id, Rating rating) {
  tree.nodes[id].own_rating = rating;
  reaggregate(tree);
}

}  // namespace halvex::test
