#pragma once
// Opening a place below an open folder by a relative path of any length: no link on the way
// or in the last component is followed, no mount point is crossed and ".." cannot climb out.
// Paths longer than PATH_MAX are opened in several steps.
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// Opens `relative` (empty or "." for `base` itself) with the open(2) `flags`. A link fails
// with ELOOP, a mount point with EXDEV.
Result<Fd, OsError> open_beneath(const Fd& base, std::string_view relative, int flags);

// Opens `relative` beneath `base` for reading its content, only if it is still the regular
// file that a listing showed as (`device`, `inode`). It never waits on a named pipe or a
// device put in its place (EINVAL) and refuses any other file now at that name (ESTALE).
Result<Fd, OsError> open_listed_file_beneath(const Fd& base, std::string_view relative, uint64_t device,
                                             uint64_t inode);

}  // namespace halvex::platform
