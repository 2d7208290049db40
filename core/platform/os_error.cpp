/*
 * Maps raw errno codes onto the coarse kinds and the specific checks the core tells apart, and
 * formats a code for display. Each OsError holds only the code, taken from errno or given
 * directly.
 */
#include "core/platform/os_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace halvex::platform {

OsError OsError::invalid_argument() { return OsError{EINVAL}; }

bool OsError::is_link() const { return code == ELOOP; }
bool OsError::is_name_too_long() const { return code == ENAMETOOLONG; }
bool OsError::is_other_volume() const { return code == EXDEV; }
// EINVAL also serves as the not-a-regular-file answer, because only_regular_file reports that case
// with it.
bool OsError::is_not_regular_file() const { return code == EINVAL; }

ErrorKind OsError::kind() const {
  switch (code) {
    case ENOENT:
    // ENOTDIR joins ENOENT: a path whose folder part is no folder counts as not found.
    case ENOTDIR:
      return ErrorKind::notFound;
    case EACCES:
    case EPERM:
      return ErrorKind::permissionDenied;
    case ENOTEMPTY:
    case EEXIST:
      return ErrorKind::notEmpty;
    case EBUSY:
    case ETXTBSY:
      return ErrorKind::inUse;
    default:
      return ErrorKind::other;
  }
}

std::string OsError::text() const {
  char buf[256];
  // GNU strerror_r returns the message pointer (possibly a static string, not buf).
  const char* msg = strerror_r(code, buf, sizeof buf);
  return fmt::format("{} (os error {})", msg, code);
}

OsError last_os_error() { return OsError{errno}; }

}  // namespace halvex::platform
