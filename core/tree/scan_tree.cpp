#include "core/tree/scan_tree.h"

#include <deque>
#include <utility>

#include "core/scan/scan_node.h"

namespace halvex {

namespace {

struct ArenaSize {
  size_t nodes = 0;
  size_t name_bytes = 0;
};

// Counts the nodes and name bytes below `root` so that the arena is allocated once, exactly.
ArenaSize measure(const ScanNode& root) {
  ArenaSize size;
  std::vector<const ScanNode*> stack{&root};
  while (!stack.empty()) {
    const ScanNode* n = stack.back();
    stack.pop_back();
    ++size.nodes;
    size.name_bytes += n->name.size();
    for (const ScanNode& c : n->children) stack.push_back(&c);
  }
  return size;
}

}  // namespace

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

void build_node_arena(ScanNode root, ScanTree& tree) {
  const ArenaSize size = measure(root);
  tree.nodes.reserve(tree.nodes.size() + size.nodes);
  tree.names.reserve(tree.names.size() + size.name_bytes);

  // Breadth first: a node's children are queued together, so they get consecutive ids.
  std::deque<std::pair<ScanNode, NodeId>> queue;
  queue.emplace_back(std::move(root), kNoNode);
  NodeId next_id = tree.size() + 1;  // the id the next queued node will get
  while (!queue.empty()) {
    ScanNode scanned = std::move(queue.front().first);
    const NodeId parent = queue.front().second;
    queue.pop_front();

    const NodeId id = tree.size();
    TreeNode& node = tree.nodes.emplace_back();
    node.name_offset = tree.names.size();
    node.name_len = static_cast<uint32_t>(scanned.name.size());
    tree.names += scanned.name;
    node.parent = parent;
    node.first_child = next_id;
    node.child_count = static_cast<uint32_t>(scanned.children.size());
    node.own_bytes = scanned.bytes;
    node.own_files = scanned.files;
    if (scanned.issue) node.issue = static_cast<uint8_t>(*scanned.issue);

    next_id += node.child_count;
    for (ScanNode& child : scanned.children) queue.emplace_back(std::move(child), id);
  }
}

void reaggregate(ScanTree& tree) {
  for (TreeNode& n : tree.nodes) {
    n.total_bytes = n.own_bytes;
    n.total_files = n.own_files;
    n.rating = n.own_rating;
    n.by_rating = ByRating{};
    n.by_rating[n.own_rating] = n.own_bytes;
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
