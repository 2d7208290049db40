#pragma once
// The system and account locations that no deletion may touch, as path keys.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_key.h"

namespace halvex {

struct ProtectedLocations {
  // Protected themselves and with every folder above them; what lies inside is not.
  std::vector<std::string> account;
  // Those of `account` that hold the places of many accounts or programs (/home, /media, /mnt,
  // /tmp): what lies directly inside them is nobody's leftover.
  std::vector<std::string> shared;
  // Protected themselves, with every folder above them and with everything inside them.
  std::vector<std::string> system;
  PathStyle style = PathStyle::linux;  // how paths are keyed to be compared with the lists
};

// The lists of this system for the current user's profile folder, as the folders are now: the
// profile's usual folders and the user folders the desktop names (user-dirs.dirs), each at
// its path and at its real place when a link leads there. Built again for every deletion, so
// that a link made since (a dotfile manager's ~/.config) protects what it leads to. Never
// fails: without a profile folder its keys become the bare suffixes.
ProtectedLocations build_protected_locations();
// The same lists for a given profile key (path_key of the profile folder, or "").
ProtectedLocations protected_locations_for(std::string_view profile_key);

// Whether `path` is a drive root ("/" on Linux), a protected location, or a folder above
// one. Compares path keys only; no file-system access.
bool is_protected(const ProtectedLocations& locations, std::string_view path);

// Whether what lies directly inside the folder `path` belongs to the system or to many
// places: the drive root, a system location or a folder inside or above one, a shared account
// folder (`shared`) or a folder above one. Such a folder holds no one app's own data.
bool holds_system_or_shared(const ProtectedLocations& locations, std::string_view path);

}  // namespace halvex
