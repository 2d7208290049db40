#pragma once
// What the checks before deleting say, and the helpers they share.
#include <optional>
#include <string>
#include <string_view>

#include "core/delete/protected_locations.h"
#include "core/delete/report.h"
#include "core/platform/fs.h"

namespace halvex {

inline constexpr std::string_view kOutsideRootMessage = "Outside the scanned folder.";
inline constexpr std::string_view kProtectedMessage = "Protected system or account location.";
inline constexpr std::string_view kNowLinkMessage = "It is now a link; links are never followed.";
inline constexpr std::string_view kLinkOnTheWayMessage = "A folder on the way to it was replaced by a link.";
inline constexpr std::string_view kNotTheScannedFolderMessage = "The scanned folder is no longer the one that was scanned.";
inline constexpr std::string_view kOtherVolumeOnTheWayMessage = "A folder on the way to it is now another volume.";
inline constexpr std::string_view kMountedMessage = "Something is mounted on it; mount points are never deleted.";

// `path`, taken as it is, relative to the folder `root_path`, taken by its key, when it is that
// folder ("") or lies inside it.
std::optional<std::string_view> below_root(std::string_view path, std::string_view root_path);

// A row for a target or a folder on the way to it that could not be reached: a link met there
// is a change since the scan, any other error is reported as it is.
void push_open_failure(DeleteReport& report, std::string_view path, const platform::OsError& error);

}  // namespace halvex
