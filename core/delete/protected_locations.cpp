#include "core/delete/protected_locations.h"

#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/platform/dir_names.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"

namespace halvex {

namespace {

// Protected with everything inside.
constexpr std::array<std::string_view, 19> kSystemFolders = {
    "/bin",  "/boot", "/dev",  "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt",       "/proc",
    "/root", "/run",  "/sbin", "/snap", "/srv", "/sys",  "/usr",   "/var",    "/lost+found",
};
// Account folders outside the profile: protected themselves and every folder above.
constexpr std::array<std::string_view, 4> kSharedAccountFolders = {"/home", "/media", "/mnt", "/tmp"};
// Folders below a home, spelled exactly as on disk: the settings and data folders, which hold
// every program's, and the usual user folders, which hold the person's own files.
constexpr std::array<std::string_view, 3> kProgramFolders = {"/.config", "/.local", "/.local/share"};
constexpr std::array<std::string_view, 8> kUserFolders = {"/Desktop", "/Documents", "/Downloads", "/Music",
                                                          "/Pictures", "/Public", "/Templates", "/Videos"};
// Where every account's home may be, each a folder directly inside.
constexpr std::string_view kHomesFolder = "/home";
// No more homes than these are read from each source, so that a huge account database or
// /home cannot make every delete slow.
constexpr size_t kMaxHomes = 10000;

// The folder above the key `k`; none for a drive root or a bare name.
std::optional<std::string> parent_key(const std::string& k) {
  const size_t slash = k.rfind('/');
  if (slash == std::string::npos || k == "/") return std::nullopt;
  return slash == 0 ? std::string("/") : k.substr(0, slash);
}

void add_with_above(std::unordered_set<std::string>& at, std::unordered_set<std::string>& above,
                    const std::string& key) {
  if (key.empty() || !at.insert(key).second) return;
  for (auto up = parent_key(key); up && above.insert(*up).second; up = parent_key(*up)) {
  }
}

bool at_or_above(const std::unordered_set<std::string>& at, const std::unordered_set<std::string>& above,
                 const std::string& key) {
  return at.contains(key) || above.contains(key);
}

// On Linux the only drive root is "/": "backup:" is an ordinary name there.
bool is_drive_root(std::string_view k, PathStyle style) {
  if (k == "/") return true;
  if (style == PathStyle::linux) return false;
  if ((k.size() == 2 || k.size() == 3) && k.ends_with(":/")) return true;
  return !k.empty() && k.back() == ':';
}

enum class Kind : uint8_t { account, personal };

// Protects the folder at `path` as `kind` at its path as spelled, at the real place that
// links lead to, and as that folder by identity. False when there is nothing at `path` now.
bool protect_place(ProtectedLocations& out, const std::string& path, Kind kind) {
  auto add = [&](const std::string& key) {
    if (kind == Kind::personal)
      out.add_personal(key);
    else
      out.add_account(key);
  };
  add(path_key(path));
  auto real = canonical_path(path);
  if (!real) return false;
  add(path_key(*real));
  auto meta = platform::metadata(*real, /*follow_links=*/true);
  if (meta && meta->kind == platform::EntryKind::folder) out.add_identity({meta->device, meta->inode});
  return true;
}

// The key of `suffix` ("/Documents") below the home `home`, however `home` is spelled.
std::string below(const std::string& home, std::string_view suffix) {
  const std::string key = path_key(home);
  return key == "/" ? std::string(suffix) : key + std::string(suffix);
}

// Protects one home folder and, where it exists, its usual folders and the user folders named
// in `settings`/user-dirs.dirs.
void protect_home(ProtectedLocations& out, const std::string& home, const std::string& settings) {
  if (!protect_place(out, home, Kind::personal)) return;
  for (std::string_view suffix : kProgramFolders) protect_place(out, below(home, suffix), Kind::account);
  for (std::string_view suffix : kUserFolders) protect_place(out, below(home, suffix), Kind::personal);
  for (const std::string& folder : platform::user_folders_at(settings, home))
    protect_place(out, folder, Kind::personal);
}

// Every folder directly in /home, at most kMaxHomes of them.
std::vector<std::string> folders_in_homes_folder() {
  std::vector<std::string> out;
  auto dir = platform::open_dir(std::string(kHomesFolder));
  if (!dir) return out;
  auto listing = platform::read_dir_names(*dir);
  if (!listing) return out;
  for (std::string& name : listing->names) {
    if (out.size() == kMaxHomes) break;
    out.push_back(platform::join_path(kHomesFolder, name));
  }
  return out;
}

}  // namespace

void ProtectedLocations::add_account(const std::string& key) { add_with_above(account_, above_account_, key); }

void ProtectedLocations::add_personal(const std::string& key) {
  add_account(key);
  add_with_above(personal_, above_personal_, key);
}

void ProtectedLocations::add_shared(const std::string& key) {
  add_account(key);
  add_with_above(shared_, above_shared_, key);
}

void ProtectedLocations::add_system(const std::string& key) { add_with_above(system_, above_system_, key); }

bool ProtectedLocations::account_at_or_above(const std::string& key) const {
  return at_or_above(account_, above_account_, key);
}

bool ProtectedLocations::personal_at_or_above(const std::string& key) const {
  return at_or_above(personal_, above_personal_, key);
}

bool ProtectedLocations::shared_at_or_above(const std::string& key) const {
  return at_or_above(shared_, above_shared_, key);
}

bool ProtectedLocations::touches_system(const std::string& key) const {
  if (at_or_above(system_, above_system_, key)) return true;
  for (auto up = parent_key(key); up; up = parent_key(*up))
    if (system_.contains(*up)) return true;
  return false;
}

ProtectedLocations protected_locations_for(std::string_view profile_key) {
  ProtectedLocations out;
  for (std::string_view s : kSystemFolders) out.add_system(std::string(s));
  for (std::string_view a : kSharedAccountFolders) out.add_shared(std::string(a));
  // Without a profile folder its usual folders stand alone ("/Documents").
  out.add_personal(std::string(profile_key));
  for (std::string_view suffix : kProgramFolders) out.add_account(below(std::string(profile_key), suffix));
  for (std::string_view suffix : kUserFolders) out.add_personal(below(std::string(profile_key), suffix));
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
  // A system folder reached under another name (a bind mount) is still itself.
  for (std::string_view s : kSystemFolders)
    if (auto meta = platform::metadata(std::string(s), /*follow_links=*/true); meta && meta->kind == platform::EntryKind::folder)
      out.add_identity({meta->device, meta->inode});
  // Each home is looked at once, though most are both in the account database and in /home
  // (the profile usually too): every look costs a few reads of the disk per deletion.
  std::set<std::pair<std::string, std::string>> homes_done;
  auto protect_home_once = [&](const std::string& home, const std::string& settings) {
    if (homes_done.emplace(home, settings).second) protect_home(out, home, settings);
  };
  // The profile's folders linked elsewhere (a dotfile manager's ~/.config) are reached at
  // their real place and protected there too; so are the settings and data folders the XDG
  // variables name, and the user folders the desktop names, one not made yet at its path.
  const std::optional<std::string> roaming = platform::roaming_data_dir();
  if (profile && roaming) protect_home_once(*profile, *roaming);
  if (roaming) protect_place(out, *roaming, Kind::account);
  if (auto local = platform::local_data_dir()) protect_place(out, *local, Kind::account);
  // Every other account's home, as the profile's.
  for (const std::string& home : platform::account_homes(kMaxHomes)) protect_home_once(home, below(home, "/.config"));
  for (const std::string& home : folders_in_homes_folder()) protect_home_once(home, below(home, "/.config"));
  return out;
}

void protect_history_file(ProtectedLocations& out, const std::string& file) {
  if (file.empty()) return;
  const std::string folder = platform::parent_path(file);
  const std::string name = platform::file_name(file);
  std::vector<std::string> folders = {folder};
  if (auto real = canonical_path(folder)) folders.push_back(std::move(real).value());
  for (const std::string& place : folders)
    for (std::string_view suffix : {"", "-wal", "-shm", "-journal"})
      out.add_system(path_key(platform::join_path(place, name + std::string(suffix))));
}

bool is_protected(const ProtectedLocations& locations, std::string_view path) {
  const std::string k = path_key_for(locations.style(), path);
  return is_drive_root(k, locations.style()) || locations.account_at_or_above(k) || locations.touches_system(k);
}

bool holds_system_or_shared(const ProtectedLocations& locations, std::string_view path) {
  const std::string k = path_key_for(locations.style(), path);
  return is_drive_root(k, locations.style()) || locations.touches_system(k) || locations.shared_at_or_above(k) ||
         locations.personal_at_or_above(k);
}

}  // namespace halvex
