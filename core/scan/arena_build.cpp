/*
 * Flattens a walk result into a ScanTree's node arena, breadth first. Two field adaptors let one
 * template read both ScanNode trees and WalkFolder records the same way. count_nodes sizes a
 * ScanNode tree up front, while the WalkFolder path takes the size the walk counted.
 * build_breadth_first appends each node's children when that node is filled in, then hands the
 * names of shared files to charge_linked_files.
 */
#include "core/scan/arena_build.h"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/memory.h"
#include "core/scan/walk_folder.h"
#include "core/tree/linked_charges.h"

namespace halvex {

namespace {

// How build_breadth_first reads the two kinds of walk result.
struct ScanNodeFields {
  static std::string_view name(const ScanNode& n) { return n.name; }
  static std::span<const ScanNode> children(const ScanNode& n) { return n.children; }
  static std::span<const SharedFile> shared(const ScanNode& n) { return n.shared; }
  // A ScanNode without an issue maps to kNone8, the marker a WalkFolder stores directly.
  static uint8_t issue(const ScanNode& n) { return n.issue ? static_cast<uint8_t>(*n.issue) : kNone8; }
  static uint64_t bytes(const ScanNode& n) { return n.bytes; }
  static uint64_t files(const ScanNode& n) { return n.files; }
  static uint64_t inode(const ScanNode& n) { return n.inode; }
};

struct WalkFolderFields {
  static std::string_view name(const WalkFolder& n) { return {n.name, n.name_len}; }
  static std::span<const WalkFolder> children(const WalkFolder& n) { return n.child_span(); }
  static std::span<const SharedFile> shared(const WalkFolder& n) { return {n.shared, n.shared_count}; }
  static uint8_t issue(const WalkFolder& n) { return n.issue; }
  static uint64_t bytes(const WalkFolder& n) { return n.bytes; }
  static uint64_t files(const WalkFolder& n) { return n.files; }
  static uint64_t inode(const WalkFolder& n) { return n.inode; }
};

// Uses an explicit stack, so a deep chain never recurses; the visit order does not change the
// totals.
template <class Node, class Fields>
ArenaSize count_nodes(const Node& root) {
  ArenaSize size;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    ++size.nodes;
    size.name_bytes += Fields::name(*n).size();
    for (const Node& c : Fields::children(*n)) stack.push_back(&c);
  }
  return size;
}

// Appends the nodes below `root` breadth first: a node's children are appended together
// when the node itself is filled in, so they get consecutive ids in listing order. The
// arena and the names are allocated once, for `size`.
template <class Node, class Fields>
uint64_t build_breadth_first(const Node& root, ArenaSize size, ScanTree& tree) {
  const size_t count = size.nodes;
  const size_t name_bytes = size.name_bytes;
  // Ids of this build start at the tree's current size.
  const NodeId base = tree.size();
  tree.nodes.reserve(tree.nodes.size() + count);
  tree.names.reserve(tree.names.size() + name_bytes);

  auto append = [&tree](const Node& n, NodeId parent) {
    TreeNode& node = tree.nodes.emplace_back();
    const std::string_view name = Fields::name(n);
    node.name_offset = tree.names.size();
    node.name_len = static_cast<uint16_t>(name.size());
    tree.names += name;
    node.parent = parent;
    node.inode = Fields::inode(n);
  };
  // The walk result of each appended node, by id - base.
  std::vector<const Node*, platform::LargeArrayAllocator<const Node*>> source;
  source.reserve(count);
  // The root's parent is kNoNode. source and tree.nodes grow in step, so source[i] is always the
  // node with id base + i.
  append(root, kNoNode);
  source.push_back(&root);
  // The names of files with several names, in the scan's order.
  std::vector<LinkedNameMet> linked;
  for (size_t i = 0; i < source.size(); ++i) {
    const Node& scanned = *source[i];
    const NodeId id = base + static_cast<NodeId>(i);
    const auto children = Fields::children(scanned);
    {
      // Scoped so that this reference is not used after the appends below grow tree.nodes.
      TreeNode& node = tree.nodes[id];
      node.own_bytes = Fields::bytes(scanned);
      node.own_files = Fields::files(scanned);
      node.issue = Fields::issue(scanned);
      // Read before the children are appended, so it is the id the first child will get. For
      // example, a root with two children gets first_child base+1, and its children take base+1
      // and base+2.
      node.first_child = tree.size();
      node.child_count = static_cast<uint32_t>(children.size());
      // Each shared file is tied to the id of the folder holding this name, and breadth-first
      // order decides which name keeps the bytes.
      for (const SharedFile& f : Fields::shared(scanned)) linked.push_back({f.device, f.inode, f.bytes, id});
    }
    for (const Node& c : children) {
      append(c, id);
      source.push_back(&c);
    }
  }
  // charge_linked_files returns the bytes taken off the folders for names that do not keep their
  // file's bytes.
  return charge_linked_files(tree, std::move(linked));
}

}  // namespace

uint64_t build_node_arena(ScanNode root, ScanTree& tree) {
  // A ScanNode tree carries no size, so it is counted first.
  return build_breadth_first<ScanNode, ScanNodeFields>(root, count_nodes<ScanNode, ScanNodeFields>(root), tree);
}

uint64_t build_node_arena(const WalkFolder& root, ArenaSize size, ScanTree& tree) {
  return build_breadth_first<WalkFolder, WalkFolderFields>(root, size, tree);
}

}  // namespace halvex
