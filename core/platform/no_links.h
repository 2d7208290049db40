#pragma once
// Opening folders for deletion so that a link put in place of a folder is never followed.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// Opens the folder named by `path` one component at a time and without following a link in
// any of them: a link on the way fails with ELOOP, a ".." component with EINVAL. A relative
// path starts at the working folder. No path longer than one name reaches the system, so
// this works at any depth.
Result<Fd, OsError> open_dir_without_links(const std::string& path, DirAccess access = DirAccess::base);

// Opens the subfolder `name` of `dir` as a base, without following a link in its place
// (ELOOP).
Result<Fd, OsError> open_subfolder_without_link(const Fd& dir, const std::string& name);

// The open folder `dir` opened again for `access`.
Result<Fd, OsError> reopen_dir(const Fd& dir, DirAccess access);

// The folder that holds `path`, opened as above (the working folder for a bare name).
Result<Fd, OsError> open_parent_without_links(const std::string& path);

// The metadata of `path` itself (a link is not followed), read relative to its folder opened
// as above, so it works at any depth and fails with ELOOP on a link on the way.
Result<Metadata, OsError> metadata_without_links(const std::string& path);

}  // namespace halvex::platform
