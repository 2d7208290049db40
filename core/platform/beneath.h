#pragma once
// Opening a place below an open folder by a relative path of any length: no link on the way
// or in the last component is followed, no mount point is crossed and ".." cannot climb out.
// Paths longer than PATH_MAX are opened in several steps.
#include <cstdint>
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// Opens `relative` (empty or "." for `base` itself) with the open(2) `flags`. A link fails
// with ELOOP, a mount point with EXDEV.
Result<Fd, OsError> open_beneath(const Fd& base, std::string_view relative, int flags);

// How the *_inside calls below treat the links met on the way, the last component included.
enum class InsideLinks : uint8_t {
  // Followed while they resolve below `base`; an absolute target, one that climbs out and a
  // mount point on the way fail with EXDEV.
  beneath,
  // `base` is the root of a system tree: an absolute target starts at `base`, ".." stops
  // there, and the tree's own mount points (a separate /usr or /var) are crossed.
  rooted,
};

// The two open `relative` (shorter than PATH_MAX) inside `base`, following links only as
// `links` says; a magic link of /proc never. Where openat2 is missing no link is followed.
// The folder `relative`, for listing.
Result<Fd, OsError> open_dir_inside(const Fd& base, std::string_view relative, InsideLinks links);
// The regular file `relative`, for reading its content; a FIFO or a device put in its place
// fails at once with EINVAL.
Result<Fd, OsError> open_regular_file_inside(const Fd& base, std::string_view relative, InsideLinks links);

// Opens `relative` beneath `base` for reading its content, only if it is still the regular
// file that a listing showed as (`device`, `inode`). It never waits on a named pipe or a
// device put in its place (EINVAL) and refuses any other file now at that name (ESTALE).
Result<Fd, OsError> open_listed_file_beneath(const Fd& base, std::string_view relative, uint64_t device,
                                             uint64_t inode);

}  // namespace halvex::platform
