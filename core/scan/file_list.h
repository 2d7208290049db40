#pragma once
// The files directly inside one folder, read again from disk (the scan keeps folders only).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex {

struct FileEntry {
  std::string name;  // lossy text of the listed name
  uint64_t bytes = 0;  // size on disk; 0 for a link
  std::optional<uint64_t> modified;  // seconds since 1970; absent before 1970
  bool is_link = false;
};

// Files and links directly in `folder` (subfolders skipped), larger first, then by name
// bytes; the operating system's error when the folder cannot be listed.
Result<std::vector<FileEntry>, platform::OsError> list_folder_files(const std::string& folder);

}  // namespace halvex
