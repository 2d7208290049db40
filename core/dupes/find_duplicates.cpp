#include "core/dupes/find_duplicates.h"

#include "core/rules/rating.h"

namespace halvex {

Result<DupeResult, platform::OsError> find_duplicates(const std::string& root, uint64_t min_bytes,
                                                      const RuleSet& rules, const MarkMap& marks,
                                                      const std::atomic<bool>& cancel,
                                                      const DupeProgressFn& progress) {
  const FolderRater rate_folder = [&](const std::string& folder) { return classify_path(rules, folder, marks).rating; };
  return search_duplicates(root, min_bytes, rate_folder, cancel, progress);
}

}  // namespace halvex
