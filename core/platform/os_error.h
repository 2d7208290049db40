#pragma once
// Operating-system errors as the core sees them: the raw code, a coarse kind used to
// choose failure reasons, and the display text "<system text> (os error N)".
#include <string>

namespace halvex::platform {

enum class ErrorKind { notFound, permissionDenied, notEmpty, inUse, other };

struct OsError {
  int code = 0;

  ErrorKind kind() const;
  std::string text() const;
  bool operator==(const OsError&) const = default;
};

// The error of the last failed system call (errno).
OsError last_os_error();

}  // namespace halvex::platform
