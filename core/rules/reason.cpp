/*
 * Builds the sentence that explains a folder's rating. base_rating_reason picks its text from the
 * rating source, and rating_reason puts a note in front when something below the folder rates
 * worse than the folder itself.
 */
#include "core/rules/reason.h"

#include <fmt/format.h>

namespace halvex {

std::string base_rating_reason(const RuleSet& rules, RatingSource source) {
  // If rule_reason cannot resolve the index, the text falls back to "Built-in rule".
  auto rule_text = [&] { return std::string(rule_reason(rules, source.rule).value_or("Built-in rule")); };
  switch (source.kind) {
    case RatingSourceKind::userMark: return "You marked this folder.";
    case RatingSourceKind::inheritedMark: return "Inside a folder you marked.";
    case RatingSourceKind::rule: return rule_text();
    case RatingSourceKind::inheritedRule: return fmt::format("Inside a known folder: {}", rule_text());
    case RatingSourceKind::defaultRating: break;
  }
  return "Not on the known list, so think before removing.";
}

std::string rating_reason(const RuleSet& rules, Rating own_rating, Rating subtree_rating, RatingSource source) {
  std::string base = base_rating_reason(rules, source);
  // When the subtree rates no worse than the folder, only the base sentence is returned. Otherwise
  // the prefix says "critical" for a critical subtree and "warning" for any other worse rating.
  if (subtree_rating <= own_rating) return base;
  return fmt::format("Contains {} items. {}", subtree_rating == Rating::critical ? "critical" : "warning", base);
}

std::string rating_reason(const RuleSet& rules, const TreeNode& node) {
  return rating_reason(rules, node.own_rating, node.rating, node.rating_source);
}

}  // namespace halvex
