#pragma once
// The comparison key of a path and the canonical form of an existing path.
#include <string>
#include <string_view>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex {

// The key under which paths are compared, stored and looked up: lossy text, verbatim
// prefix removed, "\" turned into "/", lower-cased, trailing "/" trimmed (but a lone "/"
// and a drive root such as "c:/" keep theirs). No file-system access.
std::string path_key(std::string_view path);

// The absolute form of an existing path with every link resolved; the operating system's
// error passes through unchanged.
Result<std::string, platform::OsError> canonical_path(const std::string& path);

}  // namespace halvex
