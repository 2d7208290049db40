#pragma once
// The duplicate search with each copy rated by the folder that holds it.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/dupes/dupe_search.h"
#include "core/rules/rule_set.h"
#include "core/types.h"

namespace halvex {

// A folder's rating by classify_path with `rules` and `marks`, which must outlive it.
FolderRater folder_rater(const RuleSet& rules, const MarkMap& marks);

// search_duplicates with every copy rated by classify_path of its folder (rules and marks are
// only read, also from pool workers).
Result<DupeResult, platform::OsError> find_duplicates(const std::string& root, uint64_t min_bytes,
                                                      const RuleSet& rules, const MarkMap& marks,
                                                      const std::atomic<bool>& cancel,
                                                      const DupeProgressFn& progress);

}  // namespace halvex
