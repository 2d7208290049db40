#include "core/tree/scan_tree.h"

namespace halvex {

std::vector<NodeId> ScanTree::children(NodeId id) const {
  std::vector<NodeId> out;
  out.reserve(nodes[id].child_count);
  for_each_child(id, [&](NodeId c) { out.push_back(c); });
  return out;
}

uint32_t ScanTree::live_child_count(NodeId id) const {
  uint32_t count = 0;
  for_each_child(id, [&](NodeId) { ++count; });
  return count;
}

void reaggregate(ScanTree& tree) {
  for (TreeNode& n : tree.nodes) {
    n.total_bytes = n.own_bytes;
    n.total_files = n.own_files;
    n.rating = n.own_rating;
    n.by_rating = ByRating{};
    n.by_rating[n.own_rating] = n.own_bytes;
    n.holds_not_counted = false;
  }
  // Every parent id is smaller than its children's, so one backward pass sums each subtree
  // before it is added to its parent.
  for (NodeId id = tree.size(); id-- > 1;) {
    const TreeNode& n = tree.nodes[id];
    if (n.removed || n.parent == kNoNode) continue;
    TreeNode& p = tree.nodes[n.parent];
    p.total_bytes += n.total_bytes;
    p.total_files += n.total_files;
    p.by_rating.safe += n.by_rating.safe;
    p.by_rating.warning += n.by_rating.warning;
    p.by_rating.critical += n.by_rating.critical;
    p.rating = most_severe(p.rating, n.rating);
    p.holds_not_counted = p.holds_not_counted || n.holds_not_counted || n.not_counted_itself();
  }
}

void remove_subtree(ScanTree& tree, NodeId id) {
  // Children are an id range in which removed ones are skipped, so setting the flag also
  // takes the folder out of its parent's children.
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId top = stack.back();
    stack.pop_back();
    TreeNode& n = tree.nodes[top];
    n.removed = true;
    for (NodeId c = n.first_child, end = n.first_child + n.child_count; c < end; ++c)
      if (!tree.nodes[c].removed) stack.push_back(c);
  }
}

std::string node_path(const ScanTree& tree, NodeId id) {
  std::vector<NodeId> chain;
  for (NodeId n = id; n != 0 && n != kNoNode; n = tree.nodes[n].parent) chain.push_back(n);
  std::string path = tree.root;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (path.empty() || path.back() != '/') path += '/';
    path += tree.name(*it);
  }
  return path;
}

}  // namespace halvex
