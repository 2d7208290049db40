#pragma once
// The in-memory result of one scan: a compact arena of folders addressed by 32-bit ids.
//
// Layout notes (the arena must stay small: under 100 bytes a folder plus the names):
// - names live in one shared pool (`ScanTree::names`), a node holds offset and length (a
//   name from a listing is shorter than 64 KiB: its record length is 16 bits);
// - a folder's identity is its inode alone: every folder the walk enters is on the scanned
//   folder's device, and so is the folder under a mount point it left as another volume;
// - a folder's children are the consecutive ids [first_child, first_child + child_count)
//   given breadth first at build time; nodes are never added, so a removed child is
//   simply skipped (its `removed` flag is set) and the live children keep listing order.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/memory.h"
#include "core/tree/linked_files.h"
#include "core/types.h"

namespace halvex {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();
inline constexpr uint8_t kNone8 = 255;  // "none" for the one-byte optionals below

struct TreeNode {
  uint64_t name_offset = 0;  // into ScanTree::names
  uint64_t inode = 0;        // of the folder the walk listed under this name (under the mount, for another volume)
  NodeId parent = kNoNode;  // kNoNode only for node 0
  NodeId first_child = 0;
  uint32_t child_count = 0;  // children as built, removed ones included
  uint16_t name_len = 0;
  Rating own_rating = Rating::warning;
  Rating rating = Rating::warning;
  uint64_t own_bytes = 0;
  uint64_t own_files = 0;
  uint64_t total_bytes = 0;
  uint64_t total_files = 0;
  ByRating by_rating;
  RatingSource rating_source;
  uint8_t mark = kNone8;   // a Rating, or kNone8
  uint8_t issue = kNone8;  // a ScanIssue, or kNone8
  bool removed = false;
  // Some folder below it is not counted (not_counted, by its issue): its totals are partial.
  // Set by reaggregate.
  bool holds_not_counted = false;

  std::optional<Rating> mark_rating() const {
    return mark == kNone8 ? std::nullopt : std::optional<Rating>(static_cast<Rating>(mark));
  }
  std::optional<ScanIssue> scan_issue() const {
    return issue == kNone8 ? std::nullopt : std::optional<ScanIssue>(static_cast<ScanIssue>(issue));
  }
  // Whether the scan did not count what is inside this very folder (see not_counted).
  bool not_counted_itself() const { return issue != kNone8 && not_counted(static_cast<ScanIssue>(issue)); }
};

static_assert(sizeof(TreeNode) <= 96, "the arena's node must stay small");

struct ScanTree {
  std::string root;  // canonical path of the scanned folder (node 0)
  std::optional<FileIdentity> root_identity;  // the folder the walk scanned; absent for a tree not walked
  std::vector<TreeNode, platform::LargeArrayAllocator<TreeNode>> nodes;
  std::string names;  // pool of every node's name bytes
  LinkedFiles linked;  // the files met with several names, and where they are charged
  uint64_t scan_ms = 0;
  bool cancelled = false;

  NodeId size() const { return static_cast<NodeId>(nodes.size()); }
  std::string_view name(NodeId id) const {
    const TreeNode& n = nodes[id];
    return std::string_view(names).substr(n.name_offset, n.name_len);
  }
  // The folder the scan found at `id`; none for a tree not walked.
  std::optional<FileIdentity> identity(NodeId id) const {
    if (!root_identity) return std::nullopt;
    return FileIdentity{root_identity->device, nodes[id].inode};
  }
  // Calls fn(NodeId) for each live child of `id`, in listing order.
  template <class F>
  void for_each_child(NodeId id, F&& fn) const {
    const TreeNode& n = nodes[id];
    for (NodeId c = n.first_child, end = n.first_child + n.child_count; c < end; ++c)
      if (!nodes[c].removed) fn(c);
  }
  // The live children of `id`, in listing order.
  std::vector<NodeId> children(NodeId id) const;
  // Number of live children.
  uint32_t live_child_count(NodeId id) const;
};

// Whether `id` names a folder still in the tree: in range and not removed.
inline bool is_live(const ScanTree& tree, NodeId id) { return id < tree.size() && !tree.nodes[id].removed; }

// Takes `amount` off one of a node's counts, never below zero: what a file with several names
// was charged may have been taken off through another of its names already.
inline void take_off(uint64_t& count, uint64_t amount) { count = count > amount ? count - amount : 0; }

// Recomputes totals, by_rating, rating and holds_not_counted of every node in two linear passes.
void reaggregate(ScanTree& tree);
// Takes a folder out of its parent and marks it and everything below it removed.
void remove_subtree(ScanTree& tree, NodeId id);
// The full path of a folder (removed ones too): root joined with the names down to it.
std::string node_path(const ScanTree& tree, NodeId id);

// A deferred node_path: the rule matcher builds a folder's path only when a rule needs it.
class NodePathClosure {
 public:
  NodePathClosure(const ScanTree& tree, NodeId id) : tree_(&tree), id_(id) {}
  std::string operator()() const { return node_path(*tree_, id_); }

 private:
  const ScanTree* tree_;
  NodeId id_;
};

}  // namespace halvex
