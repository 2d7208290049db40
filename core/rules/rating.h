#pragma once
// Rating folders from the user's marks, the rules and what ancestors pass on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/rules/rule_set.h"
#include "core/tree/scan_tree.h"
#include "core/types.h"

namespace halvex {

// A folder's own rating and where it comes from.
struct FolderRating {
  Rating rating = Rating::warning;
  RatingSource source;
  bool operator==(const FolderRating&) const = default;
};

// What a folder passes on to those below it: none, or a rating of kind inheritedMark or
// inheritedRule.
using InheritedRating = std::optional<FolderRating>;

// Gives a folder's full path on demand (only a rule with a sibling test needs it).
// Non-owning: the callable must outlive the supplier.
class PathSupplier {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, PathSupplier>>>
  PathSupplier(const F& fn)  // NOLINT: implicit on purpose, like a function reference
      : obj_(&fn), call_([](const void* o) { return std::string((*static_cast<const F*>(o))()); }) {}
  std::string operator()() const { return call_(obj_); }

 private:
  const void* obj_;
  std::string (*call_)(const void*);
};

// One step of match_rules: `candidate` replaces `best` when its sibling test passes and it
// is strictly more severe (or there is no best yet).
void apply_rule_candidate(const RuleSet& rules, const PathSupplier& path, std::optional<uint16_t>& best,
                          uint16_t candidate);

// The most severe rule that applies to a folder: path rules, then name rules, then globs.
std::optional<uint16_t> match_rules(const RuleSet& rules, std::string_view key, std::string_view lower_name,
                                    const PathSupplier& path);

// What `path` inherits from its ancestors (nearest mark or "subtree" rule wins).
InheritedRating rate_from_ancestors(const RuleSet& rules, std::string_view path, const MarkMap& marks);

// Writes own_rating, rating_source and mark of every live folder, then reaggregates.
void rate_tree(const RuleSet& rules, ScanTree& tree, const MarkMap& marks);

// The rating of one folder path outside the tree.
FolderRating classify_path(const RuleSet& rules, std::string_view path, const MarkMap& marks);

// The lower-cased text of a folder's last component ("" for "/").
std::string lower_name_of(std::string_view path);

}  // namespace halvex
