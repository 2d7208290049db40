#pragma once
// The files directly inside one folder, read again from disk (the scan keeps folders only).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/os_error.h"
#include "core/result.h"
#include "core/tree/linked_files.h"

namespace halvex {

struct FileEntry {
  std::string name;  // lossy text of the listed name
  uint64_t bytes = 0;  // size on disk as the scan counts it; 0 for a link or a mount
  std::optional<uint64_t> modified;  // seconds since 1970; absent before 1970
  // A symbolic link, or a file mounted here: another place's data, which the page shows as a link.
  bool link_or_mount = false;
};

// Files and links directly in `folder` (subfolders skipped), larger first, then by name
// bytes; the operating system's error when the folder cannot be listed. Sizes are counted as
// the scan counts them: `linked` (from linked_names_in) tells which files with several names
// the folder is charged with, and a file mounted in the folder counts 0 bytes like a link.
Result<std::vector<FileEntry>, platform::OsError> list_folder_files(const std::string& folder,
                                                                     const std::vector<LinkedName>& linked = {});

}  // namespace halvex
