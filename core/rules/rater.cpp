/*
 * Forwards both Rater queries to the rules code, using the rule set and the copy of the marks held
 * by MarksRater.
 */
#include "core/rules/rater.h"

#include "core/rules/rating.h"

namespace halvex {

Rating MarksRater::folder(const std::string& path) const { return classify_path(*rules_, path, marks_).rating; }

void MarksRater::rate(ScanTree& tree) const { rate_tree(*rules_, tree, marks_); }

}  // namespace halvex
