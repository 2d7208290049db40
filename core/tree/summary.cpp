#include "core/tree/summary.h"

#include <algorithm>

#include "core/text.h"

namespace halvex {

namespace {

constexpr size_t kLargestShown = 10;
constexpr size_t kLargestCandidates = 400;
constexpr double kReplaceShare = 0.8;

// The view shown when the scanned folder itself was deleted.
NodeView deleted_root_view(const ScanTree& tree) {
  NodeView v;
  v.id = 0;
  v.name = lossy_text(tree.root);
  v.path = v.name;
  v.rating = Rating::safe;
  v.ownRating = Rating::safe;
  v.ratingReason = "Deleted";
  return v;
}

uint64_t reclaimable_bytes(const ScanTree& tree) {
  uint64_t sum = 0;
  std::vector<NodeId> stack{0};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const TreeNode& n = tree.nodes[id];
    if (n.removed) continue;
    if (n.rating == Rating::safe) {
      sum += n.total_bytes;
      continue;
    }
    tree.for_each_child(id, [&](NodeId c) { stack.push_back(c); });
  }
  return sum;
}

bool is_ancestor(const ScanTree& tree, NodeId ancestor, NodeId id) {
  for (NodeId n = tree.nodes[id].parent; n != kNoNode; n = tree.nodes[n].parent)
    if (n == ancestor) return true;
  return false;
}

}  // namespace

std::vector<NodeId> largest_items(const ScanTree& tree, size_t limit) {
  const auto larger = [&](NodeId a, NodeId b) { return tree.nodes[a].total_bytes > tree.nodes[b].total_bytes; };
  // The largest folders, larger first and equal ones in id order: one pass over the folders
  // with a bounded heap whose top is the candidate that would go last, rather than a sort
  // of every folder (this runs after every scan, mark and delete).
  const auto before = [&](NodeId a, NodeId b) { return larger(a, b) || (!larger(b, a) && a < b); };
  std::vector<NodeId> candidates;
  candidates.reserve(kLargestCandidates);
  for (NodeId id = 1; id < tree.size(); ++id) {
    if (tree.nodes[id].removed) continue;
    if (candidates.size() < kLargestCandidates) {
      candidates.push_back(id);
      std::push_heap(candidates.begin(), candidates.end(), before);
    } else if (before(id, candidates.front())) {
      std::pop_heap(candidates.begin(), candidates.end(), before);
      candidates.back() = id;
      std::push_heap(candidates.begin(), candidates.end(), before);
    }
  }
  std::sort_heap(candidates.begin(), candidates.end(), before);

  std::vector<NodeId> picks;
  for (NodeId c : candidates) {
    const uint64_t bytes = tree.nodes[c].total_bytes;
    if (bytes == 0) break;
    auto holder = std::find_if(picks.begin(), picks.end(), [&](NodeId p) { return is_ancestor(tree, p, c); });
    if (holder != picks.end()) {
      // A folder holding most of a listed ancestor's bytes points closer to where they are.
      if (static_cast<double>(tree.nodes[*holder].total_bytes) * kReplaceShare <= static_cast<double>(bytes))
        *holder = c;
      continue;
    }
    if (picks.size() < limit) picks.push_back(c);
  }
  std::stable_sort(picks.begin(), picks.end(), larger);
  return picks;
}

ScanSummary tree_summary(const ScanTree& tree, const RuleReasons& reasons) {
  ScanSummary s;
  for (const TreeNode& n : tree.nodes) {
    if (n.removed) continue;
    ++s.totalDirs;
    // A folder the scan was stopped before listing was never read, which `cancelled` says; a
    // mount point was left out on purpose.
    if (n.not_counted_itself() && n.scan_issue() != ScanIssue::notListed) ++s.unreadableDirs;
    s.byRating[n.own_rating] += n.own_bytes;
  }
  if (auto root = node_view(tree, 0, reasons)) {
    s.root = std::move(*root);
    s.totalBytes = tree.nodes[0].total_bytes;
    s.totalFiles = tree.nodes[0].total_files;
    s.reclaimableBytes = reclaimable_bytes(tree);
  } else {
    s.root = deleted_root_view(tree);
  }
  for (NodeId id : largest_items(tree, kLargestShown))
    if (auto view = node_view(tree, id, reasons)) s.largest.push_back(std::move(*view));
  s.scanMs = tree.scan_ms;
  s.cancelled = tree.cancelled;
  return s;
}

}  // namespace halvex
