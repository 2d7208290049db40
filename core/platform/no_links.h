#pragma once
// Opening folders for deletion so that a link put in place of a folder is never followed,
// and telling mount points apart even when they show a folder of the same device.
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

// Opens the folder `relative` below the open folder `base` ("" or "." for `base` itself), one
// name at a time relative to its parent and without following a link (ELOOP). Every folder
// opened below `base` must be on `base`'s device and no mount root, else EXDEV: a mount
// made over any of them is never crossed. Works at any depth.
Result<Fd, OsError> open_dir_on_base_mount(const Fd& base, std::string_view relative,
                                           DirAccess access = DirAccess::base);

// The folder that holds `path`, opened as above (the working folder for a bare name).
Result<Fd, OsError> open_parent_without_links(const std::string& path);

// The metadata of `path` itself (a link is not followed), read relative to its folder opened
// as above, so it works at any depth and fails with ELOOP on a link on the way.
Result<Metadata, OsError> metadata_without_links(const std::string& path);

}  // namespace halvex::platform
