/*
 * Binds the duplicate search to rule-based rating: folder_rater turns classify_path over a RuleSet
 * and MarkMap into a FolderRater, and find_duplicates hands that rater to search_duplicates.
 */
#include "core/dupes/find_duplicates.h"

#include "core/rules/rating.h"

namespace halvex {

FolderRater folder_rater(const RuleSet& rules, const MarkMap& marks) {
  // Only the rating field of classify_path's result is kept.
  return [&rules, &marks](const std::string& folder) { return classify_path(rules, folder, marks).rating; };
}

Result<DupeResult, platform::OsError> find_duplicates(const std::string& root, uint64_t min_bytes,
                                                      const RuleSet& rules, const MarkMap& marks,
                                                      const std::atomic<bool>& cancel,
                                                      const DupeProgressFn& progress) {
  return search_duplicates(root, min_bytes, folder_rater(rules, marks), cancel, progress);
}

}  // namespace halvex
