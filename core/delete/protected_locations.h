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
  // Protected themselves, with every folder above them and with everything inside them.
  std::vector<std::string> system;
  PathStyle style = PathStyle::linux;  // how paths are keyed to be compared with the lists
};

// The lists of this system for the current user's profile folder. Never fails: without a
// profile folder its keys become the bare suffixes.
ProtectedLocations build_protected_locations();
// The same lists for a given profile key (path_key of the profile folder, or "").
ProtectedLocations protected_locations_for(std::string_view profile_key);

// Whether `path` is a drive root ("/" on Linux), a protected location, or a folder above
// one. Compares path keys only; no file-system access.
bool is_protected(const ProtectedLocations& locations, std::string_view path);

}  // namespace halvex
