#include "core/delete/protected_locations.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/path_key.h"
#include "core/platform/env.h"

namespace halvex {

namespace {

// Protected with everything inside.
constexpr std::array<std::string_view, 19> kSystemFolders = {
    "/bin",  "/boot", "/dev",  "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt",       "/proc",
    "/root", "/run",  "/sbin", "/snap", "/srv", "/sys",  "/usr",   "/var",    "/lost+found",
};
// Account folders outside the profile: protected themselves and every folder above.
constexpr std::array<std::string_view, 4> kSharedAccountFolders = {"/home", "/media", "/mnt", "/tmp"};
// Keys below the profile, spelled exactly as on disk.
constexpr std::array<std::string_view, 11> kProfileFolders = {
    "/.config", "/.local",    "/.local/share", "/Desktop",   "/Documents", "/Downloads",
    "/Music",   "/Pictures",  "/Public",       "/Templates", "/Videos",
};

// k is a folder above e: shorter, a prefix of e, and followed in e by "/".
bool is_above(std::string_view k, std::string_view e) {
  return k.size() < e.size() && e.starts_with(k) && e[k.size()] == '/';
}

// On Linux the only drive root is "/": "backup:" is an ordinary name there.
bool is_drive_root(std::string_view k, PathStyle style) {
  if (k == "/") return true;
  if (style == PathStyle::linux) return false;
  if ((k.size() == 2 || k.size() == 3) && k.ends_with(":/")) return true;
  return !k.empty() && k.back() == ':';
}

// At, inside or above a system location.
bool touches_system(const ProtectedLocations& locations, std::string_view k) {
  return std::any_of(locations.system.begin(), locations.system.end(),
                     [&](const std::string& e) { return k == e || is_above(k, e) || is_above(e, k); });
}

// At or above one of `keys`.
bool at_or_above_one(const std::vector<std::string>& keys, std::string_view k) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& e) { return k == e || is_above(k, e); });
}

}  // namespace

ProtectedLocations protected_locations_for(std::string_view profile_key) {
  ProtectedLocations out;
  for (std::string_view s : kSystemFolders) out.system.emplace_back(s);
  for (std::string_view a : kSharedAccountFolders) out.account.emplace_back(a);
  for (std::string_view a : kSharedAccountFolders) out.shared.emplace_back(a);
  out.account.emplace_back(profile_key);
  for (std::string_view suffix : kProfileFolders) out.account.push_back(std::string(profile_key) + std::string(suffix));
  return out;
}

ProtectedLocations build_protected_locations() {
  std::string profile_key;
  std::optional<std::string> profile = platform::profile_dir();
  if (profile) {
    // Deletion targets are canonical paths, so the profile must be named the same way.
    auto canonical = canonical_path(*profile);
    profile_key = path_key(canonical ? *canonical : *profile);
  }
  ProtectedLocations out = protected_locations_for(profile_key);
  auto add = [&](std::string key) {
    if (std::find(out.account.begin(), out.account.end(), key) == out.account.end()) out.account.push_back(std::move(key));
  };
  // A profile folder or a data folder linked elsewhere (a dotfile manager's ~/.config) is
  // reached at its real place, and protected there too.
  std::vector<std::string> linked;
  if (profile)
    for (std::string_view suffix : kProfileFolders) linked.push_back(*profile + std::string(suffix));
  if (auto roaming = platform::roaming_data_dir()) linked.push_back(*roaming);
  if (auto local = platform::local_data_dir()) linked.push_back(*local);
  for (const std::string& folder : linked)
    if (auto real = canonical_path(folder)) add(path_key(*real));
  // The user folders as the desktop names them; one not made yet is protected at its path.
  for (const std::string& folder : platform::user_folders()) {
    auto real = canonical_path(folder);
    add(path_key(real ? *real : folder));
  }
  return out;
}

bool is_protected(const ProtectedLocations& locations, std::string_view path) {
  const std::string k = path_key_for(locations.style, path);
  return is_drive_root(k, locations.style) || at_or_above_one(locations.account, k) || touches_system(locations, k);
}

bool holds_system_or_shared(const ProtectedLocations& locations, std::string_view path) {
  const std::string k = path_key_for(locations.style, path);
  return is_drive_root(k, locations.style) || touches_system(locations, k) || at_or_above_one(locations.shared, k);
}

}  // namespace halvex
