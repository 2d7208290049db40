#pragma once
// The duplicate search: walk a folder, group its files by size, then by a quick digest, then
// by a digest of the whole content.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/dupes/dupe_records.h"
#include "core/platform/os_error.h"
#include "core/result.h"
#include "core/rules/rater.h"

namespace halvex {

// Finds every set of two or more files of at least `min_bytes` (0 counts as 1) with
// identical content under `root`. Walks on the calling thread; hashes on the shared TBB pool.
// A file with several names takes part (and is counted) once, under its first name in walk
// order; no mount root is entered, and a file that is itself a mount root is passed over.
// Each folder is opened relative to its parent, so any depth is searched at the same cost per
// folder. A file is read only while it is still the regular file listed (a pipe, device or
// other file put in its place is dropped, never waited on), and a cancel is seen within a
// few MiB even inside a large file.
// The only errors are a root holding a NUL byte (EINVAL), that of canonicalising the root and
// that of opening or listing it (a search that saw nothing is no answer). A folder below the
// root that cannot be listed is counted in `unreadable_dirs` and passed over; files that
// cannot be read are dropped, and those refused for want of permission or whose read failed
// are counted in `unreadable_files`.
// Each copy is rated by `rater` as the folder that holds it, once per folder, on the calling
// thread. When `cancel` is set the search still passes through every stage and answers what
// it has.
Result<DupeResult, platform::OsError> find_duplicates(const std::string& root, uint64_t min_bytes, const Rater& rater,
                                                      const std::atomic<bool>& cancel, const DupeProgressFn& progress);

}  // namespace halvex
