/*
 * Turns ScanTree nodes into views for display, including a readable rating reason, and lists a
 * folder's live children sorted and paged. Sorting by size or rating compares nodes directly.
 * Sorting by name builds each natural_key once, then sorts indices over the keys. In every order,
 * ties fall to the larger folder, and a full tie keeps listing order because the sorts are stable.
 */
#include "core/tree/tree_queries.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.h"

namespace halvex {

namespace {

std::string rule_reason(const RuleReasons& reasons, uint16_t rule) {
  // When the lookup has no text for the rule, the generic label is used.
  const std::optional<std::string_view> reason = reasons(rule);
  return reason ? std::string(*reason) : std::string("Built-in rule");
}

std::string base_reason(const RatingSource& source, const RuleReasons& reasons) {
  switch (source.kind) {
    case RatingSourceKind::defaultRating:
      return "Not on the known list, so think before removing.";
    case RatingSourceKind::userMark:
      return "You marked this folder.";
    case RatingSourceKind::inheritedMark:
      return "Inside a folder you marked.";
    case RatingSourceKind::rule:
      return rule_reason(reasons, source.rule);
    case RatingSourceKind::inheritedRule:
      return fmt::format("Inside a known folder: {}", rule_reason(reasons, source.rule));
  }
  // This is reached only for a kind value outside the listed cases.
  return "Not on the known list, so think before removing.";
}

}  // namespace

std::string rating_reason(Rating own_rating, Rating subtree_rating, const RatingSource& source,
                          const RuleReasons& reasons) {
  std::string base = base_reason(source, reasons);
  // A prefix is added only when something below rates worse than the folder itself. For example,
  // own safe with subtree critical gives "Contains critical items. " followed by the base reason.
  if (subtree_rating <= own_rating) return base;
  return fmt::format("Contains {} items. {}", subtree_rating == Rating::critical ? "critical" : "warning", base);
}

std::optional<NodeView> node_view(const ScanTree& tree, NodeId id, const RuleReasons& reasons) {
  // Removed or out-of-range ids give no view, which callers skip.
  if (!is_live(tree, id)) return std::nullopt;
  const TreeNode& n = tree.nodes[id];
  NodeView v;
  v.id = id;
  v.path = lossy_text(node_path(tree, id));
  // Node 0 shows its full path as its name.
  v.name = id == 0 ? v.path : lossy_text(tree.name(id));
  v.totalBytes = n.total_bytes;
  v.totalFiles = n.total_files;
  v.ownBytes = n.own_bytes;
  v.ownFiles = n.own_files;
  // Removed children are left out of the count.
  v.childCount = tree.live_child_count(id);
  v.rating = n.rating;
  v.ownRating = n.own_rating;
  v.ratingSource = n.rating_source;
  // Both own and subtree ratings are passed, so the reason can mention worse items inside.
  v.ratingReason = rating_reason(n.own_rating, n.rating, n.rating_source, reasons);
  v.mark = n.mark_rating();
  v.issue = n.scan_issue();
  v.byRating = n.by_rating;
  v.partial = n.holds_not_counted;
  return v;
}

bool compare_children(const ScanTree& tree, SortKey key, SortDir dir, NodeId a, NodeId b) {
  const TreeNode& x = tree.nodes[a];
  const TreeNode& y = tree.nodes[b];
  std::strong_ordering order = std::strong_ordering::equal;
  switch (key) {
    case SortKey::size:
      order = x.total_bytes <=> y.total_bytes;
      break;
    case SortKey::name:
      order = natural_compare(tree.name(a), tree.name(b));
      break;
    case SortKey::rating:
      order = x.rating <=> y.rating;
      break;
  }
  // Only the key's order follows the direction. Ties always put the bigger folder first. Equal
  // sizes return false both ways, so the stable sort keeps listing order.
  if (order != 0) return dir == SortDir::asc ? order < 0 : order > 0;
  // Ties: the bigger folder first, whatever the direction.
  return x.total_bytes > y.total_bytes;
}

namespace {
// The order of compare_children by name, with every name's key made once instead of at
// every comparison: sorting a folder of many thousands of subfolders stays fast.
void sort_by_name(const ScanTree& tree, SortDir dir, std::vector<NodeId>& ids) {
  std::vector<std::string> keys;
  keys.reserve(ids.size());
  // natural_key makes plain string comparison match natural_compare.
  for (NodeId c : ids) keys.push_back(natural_key(tree.name(c)));
  std::vector<uint32_t> order(ids.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted rather than ids, so each key stays paired with its id.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int o = keys[a].compare(keys[b]);
    if (o != 0) return dir == SortDir::asc ? o < 0 : o > 0;
    return tree.nodes[ids[a]].total_bytes > tree.nodes[ids[b]].total_bytes;
  });
  std::vector<NodeId> sorted(ids.size());
  // The ids are reordered by the sorted index permutation.
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = ids[order[i]];
  ids = std::move(sorted);
}
}  // namespace

std::optional<ChildrenPage> children_page(const ScanTree& tree, NodeId id, SortKey key, SortDir dir,
                                          uint32_t offset, uint32_t limit, const RuleReasons& reasons) {
  if (!is_live(tree, id)) return std::nullopt;
  std::vector<NodeId> ids = tree.children(id);
  if (key == SortKey::name)
    sort_by_name(tree, dir, ids);
  else
    std::stable_sort(ids.begin(), ids.end(),
                     [&](NodeId a, NodeId b) { return compare_children(tree, key, dir, a, b); });

  ChildrenPage page;
  // `total` counts every live child, whatever the page.
  page.total = static_cast<uint32_t>(ids.size());
  // A zero limit or an offset past the end gives an empty page that still carries the total.
  if (limit == 0 || offset >= ids.size()) return page;
  // The sum is taken in size_t so that offset + limit cannot wrap in 32 bits. For example, 25
  // children with offset 20 and limit 10 give items 20 to 24.
  const size_t end = std::min<size_t>(ids.size(), size_t{offset} + limit);
  page.items.reserve(end - offset);
  for (size_t i = offset; i < end; ++i)
    if (auto view = node_view(tree, ids[i], reasons)) page.items.push_back(std::move(*view));
  return page;
}

}  // namespace halvex
