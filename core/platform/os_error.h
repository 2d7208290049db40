#pragma once
// Operating-system errors as the core sees them: the raw code, a coarse kind used to
// choose failure reasons, and the display text "<system text> (os error N)".
#include <string>

namespace halvex::platform {

enum class ErrorKind { notFound, permissionDenied, notEmpty, inUse, other };

struct OsError {
  int code = 0;

  // An argument the call cannot take, such as a name that is no entry of a folder (EINVAL).
  static OsError invalid_argument();

  ErrorKind kind() const;
  // The refusals the core tells apart beyond their kind:
  bool is_link() const;              // a link met where none may be followed
  bool is_name_too_long() const;     // a path longer than the system resolves at once
  bool is_other_volume() const;      // a mount point or another device met on the way
  bool is_not_regular_file() const;  // open_regular_file_at found something else there
  std::string text() const;
  bool operator==(const OsError&) const = default;
};

// The error of the last failed system call (errno).
OsError last_os_error();

}  // namespace halvex::platform
