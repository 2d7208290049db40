#pragma once
// Deleting the copies the user chose out of the last search result, never the last copy of a
// group and never a copy in a Critical folder.
#include <vector>

#include "core/delete/known_way.h"
#include "core/delete/protected_locations.h"
#include "core/delete/report.h"
#include "core/delete/tree_changes.h"
#include "core/dupes/dupe_records.h"
#include "core/dupes/dupe_search.h"
#include "core/rules/rater.h"

namespace halvex {

inline constexpr std::string_view kKeepOneCopyMessage = "At least one copy must be kept.";
inline constexpr std::string_view kCriticalCopyMessage = "In a Critical folder. Delete it from the main scan instead.";
inline constexpr std::string_view kExpectedFileMessage = "Expected a file but found a folder.";
// A copy of another size or content, or another file, than the search listed.
inline constexpr std::string_view kChangedCopyMessage = kChangedSinceSearch.target;

// Deletes the chosen copies after the checks of every deletion and removes them from `result`.
// A chosen copy is first rated again with `rater` (the marks as the deletion found them), and
// kept when its folder is Critical; the result keeps that rating. Each copy is reached from
// the searched folder, which must still be the folder searched, and must still be the file
// listed (known_way.h). A group is refused whole when every copy is chosen, or when none of its unchosen copies is
// still on disk as a file of the group's size that is not also one of the chosen files (the
// same device and inode). A chosen copy is then read again, from the regular file opened in
// its folder without links or blocking, and deleted only while it and one unchosen copy both
// hash to the group's digest; otherwise it stays, as changed since the search. Its time is
// not compared. Deleting a name of a file that keeps other names frees 0 bytes. Groups left
// with fewer than two files are dropped (ids are kept, never renumbered) and the wasted bytes
// recomputed. Unknown groups and indices beyond a group are ignored; every refusal or failure
// is a row of the report. Each copy deleted is added to `names_deleted` when given.
DeleteReport delete_duplicates(DupeResult& result, const std::vector<DupSelection>& selections,
                               const ProtectedLocations& locations, const Rater& rater,
                               std::vector<NameDeleted>* names_deleted = nullptr);

}  // namespace halvex
