#pragma once
// The read side of the loaded scan: the view of one folder and sorted pages of its
// subfolders. Nothing here fails: a folder that is not (or no longer) in the tree gives none.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tree/scan_tree.h"

namespace halvex {

// The reason texts of the loaded rules by rule index: all a view needs of the rule set.
// A default-made one knows no rule, so every rule-sourced view reads "Built-in rule".
class RuleReasons {
 public:
  using Lookup = std::function<std::optional<std::string_view>(uint16_t rule)>;

  RuleReasons() = default;
  explicit RuleReasons(Lookup lookup) : lookup_(std::move(lookup)) {}
  // Reads any indexable list whose items carry a `reason` text (e.g. a rule set's rules).
  // The list must outlive the returned value.
  template <class RuleList>
  static RuleReasons of(const RuleList& rules) {
    return RuleReasons([&rules](uint16_t i) -> std::optional<std::string_view> {
      if (i >= rules.size()) return std::nullopt;
      return std::string_view(rules[i].reason);
    });
  }

  std::optional<std::string_view> operator()(uint16_t rule) const {
    return lookup_ ? lookup_(rule) : std::nullopt;
  }

 private:
  Lookup lookup_;
};

struct NodeView {
  NodeId id = 0;
  std::string name;  // lossy text; for node 0 the root path
  std::string path;  // lossy text of node_path
  uint64_t totalBytes = 0;
  uint64_t totalFiles = 0;
  uint64_t ownBytes = 0;
  uint64_t ownFiles = 0;
  uint32_t childCount = 0;  // live subfolders
  Rating rating = Rating::warning;
  Rating ownRating = Rating::warning;
  RatingSource ratingSource;
  std::string ratingReason;
  std::optional<Rating> mark;
  std::optional<ScanIssue> issue;
  ByRating byRating;
  bool partial = false;  // a folder below it is not counted (not_counted): its totals are a lower bound
};

struct ChildrenPage {
  uint32_t total = 0;  // live subfolders of the folder, whatever the page holds
  std::vector<NodeView> items;
};

enum class SortKey : uint8_t { size = 0, name = 1, rating = 2 };
enum class SortDir : uint8_t { asc = 0, desc = 1 };

// The view of a live folder; none for an id out of range or a removed folder.
// The sentence that explains a folder's rating: the mark, the rule's reason or the default,
// prefixed with "Contains ... items." when something below rates worse than the folder.
std::string rating_reason(Rating own_rating, Rating subtree_rating, const RatingSource& source,
                          const RuleReasons& reasons);

std::optional<NodeView> node_view(const ScanTree& tree, NodeId id, const RuleReasons& reasons);

// One page of a folder's live subfolders in the given order (stable: ties keep listing
// order). The limit is used as given; none under the same conditions as node_view.
std::optional<ChildrenPage> children_page(const ScanTree& tree, NodeId id, SortKey key, SortDir dir,
                                          uint32_t offset, uint32_t limit, const RuleReasons& reasons);

// Whether child `a` goes before child `b`: by the key in the direction, then the larger
// total first; otherwise neither.
bool compare_children(const ScanTree& tree, SortKey key, SortDir dir, NodeId a, NodeId b);

// Case-insensitive order in which runs of ASCII digits compare by their value.
std::strong_ordering natural_compare(std::string_view a, std::string_view b);

// A byte string whose plain comparison is natural_compare's order, so that many names can
// be sorted with each key made once.
std::string natural_key(std::string_view s);

}  // namespace halvex
