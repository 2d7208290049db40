#pragma once
// Builds small trees by hand: folder("a", 100, folder("b", 80)) is a folder a with 100
// bytes in one own file and one subfolder b.
#include <string>
#include <utility>

#include "core/scan/arena_build.h"
#include "core/tree/scan_tree.h"

namespace halvex::test {

template <class... Kids>
ScanNode folder(std::string name, uint64_t bytes, Kids&&... kids) {
  ScanNode n(std::move(name));
  n.bytes = bytes;
  n.files = bytes > 0 ? 1 : 0;
  (n.children.push_back(std::forward<Kids>(kids)), ...);
  return n;
}

inline ScanTree make_tree(ScanNode root, std::string root_path = "/data") {
  ScanTree tree;
  tree.root = std::move(root_path);
  build_node_arena(std::move(root), tree);
  reaggregate(tree);
  return tree;
}

// The id of the live or removed node reached from node 0 by names, e.g. find(t, {"a", "b"}).
inline NodeId find(const ScanTree& t, std::initializer_list<std::string_view> names) {
  NodeId id = 0;
  for (std::string_view name : names) {
    const TreeNode& n = t.nodes[id];
    NodeId found = kNoNode;
    for (NodeId c = n.first_child; c < n.first_child + n.child_count; ++c)
      if (t.name(c) == name) found = c;
    if (found == kNoNode) return kNoNode;
    id = found;
  }
  return id;
}

// Sets a folder's own rating and sums the tree again.
inline void rate(ScanTree& t, NodeId id, Rating r) {
  t.nodes[id].own_rating = r;
  reaggregate(t);
}

}  // namespace halvex::test
