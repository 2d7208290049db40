#pragma once
// The comparison key of a path and the canonical form of an existing path.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex {

// The key under which paths are compared, stored and looked up. Linux names are
// case-sensitive byte strings in which "\" is an ordinary character, so the key is the
// path's exact bytes with trailing "/" dropped (a lone "/" keeps it): two different paths
// never share a key. The bytes need not be valid UTF-8. No file-system access.
std::string path_key(std::string_view path);

// Whether `name` names one entry directly inside a folder and nothing else: not empty, not
// "." or "..", without '/' and without a NUL byte. "\" is an ordinary character of a Linux
// name and is allowed. No file-system access.
bool is_plain_file_name(std::string_view name);

// The key of a Windows path: lossy text, verbatim prefix removed, "\" turned into "/",
// lower-cased, trailing "/" trimmed (but a lone "/" and a drive root such as "c:/" keep
// theirs). Used where Windows lists are checked. No file-system access.
std::string windows_path_key(std::string_view path);

// Which of the two keys a list of paths uses: this system's, or the Windows key that the
// Windows lists (protected locations, rules loaded for Windows) and their tests keep.
enum class PathStyle : uint8_t { linux, windows };

inline std::string path_key_for(PathStyle style, std::string_view path) {
  return style == PathStyle::linux ? path_key(path) : windows_path_key(path);
}

// The absolute form of an existing path with every link resolved; the operating system's
// error passes through unchanged.
Result<std::string, platform::OsError> canonical_path(const std::string& path);

}  // namespace halvex
