#pragma once
// Builds a ScanTree in memory the way the walk lays it out: ids breadth first, each
// folder's subfolders consecutive.
#include <deque>
#include <string>
#include <vector>

#include "core/tree/scan_tree.h"

namespace halvex::test {

struct Dir {
  std::string name;
  std::vector<Dir> kids = {};
  uint64_t bytes = 4096;
};

inline ScanTree build_tree(const std::string& root, const std::vector<Dir>& top) {
  ScanTree tree;
  tree.root = root;
  struct Pending {
    const std::vector<Dir>* kids;
    NodeId id;
  };
  tree.nodes.emplace_back();
  tree.nodes[0].own_bytes = 4096;
  std::deque<Pending> queue{{&top, 0}};
  while (!queue.empty()) {
    auto [kids, parent] = queue.front();
    queue.pop_front();
    tree.nodes[parent].first_child = tree.size();
    tree.nodes[parent].child_count = static_cast<uint32_t>(kids->size());
    for (const Dir& d : *kids) {
      TreeNode n;
      n.parent = parent;
      n.name_offset = tree.names.size();
      n.name_len = static_cast<uint32_t>(d.name.size());
      n.own_bytes = d.bytes;
      n.own_files = 1;
      tree.names += d.name;
      tree.nodes.push_back(n);
      queue.push_back({&d.kids, tree.size() - 1});
    }
  }
  return tree;
}

// The id of the folder at `rel` ("a/b") below the root; kNoNode when there is none.
inline NodeId find_node(const ScanTree& tree, const std::string& rel) {
  NodeId id = 0;
  size_t start = 0;
  while (start < rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string part = rel.substr(start, end - start);
    NodeId found = kNoNode;
    tree.for_each_child(id, [&](NodeId c) {
      if (tree.name(c) == part) found = c;
    });
    if (found == kNoNode) return kNoNode;
    id = found;
    start = end + 1;
  }
  return id;
}

}  // namespace halvex::test
