#pragma once
// The sentence that explains a folder's rating, as node views show it.
#include <string>

#include "core/rules/rule_set.h"
#include "core/tree/scan_tree.h"

namespace halvex {

// Why the folder has its own rating: the mark, the rule's reason, or the default.
std::string base_rating_reason(const RuleSet& rules, RatingSource source);

// The base sentence, prefixed with "Contains ... items." when something below the folder
// rates worse than the folder itself.
std::string rating_reason(const RuleSet& rules, Rating own_rating, Rating subtree_rating, RatingSource source);
std::string rating_reason(const RuleSet& rules, const TreeNode& node);

}  // namespace halvex
