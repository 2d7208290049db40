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

}  // namespace halvex::platform
