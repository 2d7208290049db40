#pragma once
// Names-only folder listing for the deletion walk, which reads each entry's metadata itself
// right before acting on it and keeps no descriptor open between folder levels.
#include <optional>
#include <string>
#include <vector>

#include "core/platform/fs.h"

namespace halvex::platform {

struct DirNames {
  std::vector<std::string> names;  // "." and ".." skipped, in listing order
  std::optional<OsError> error;    // set when reading the listing stopped early
};

// Lists the folder open as `dir` from its start; `dir` stays open and usable.
Result<DirNames, OsError> read_dir_names(const Fd& dir);

}  // namespace halvex::platform
