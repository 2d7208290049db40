#include "app/apps/installed_apps.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "app/apps/folder_size.h"
#include "core/delete/known_way.h"
#include "core/path_key.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"
#include "core/platform/volume_rule.h"
#include "core/text.h"
#include "core/types.h"

namespace halvex::apps {

std::vector<std::string> leftover_bases() {
  std::vector<std::string> bases;
  if (auto roaming = platform::roaming_data_dir()) bases.push_back(*roaming);
  if (auto local = platform::local_data_dir()) bases.push_back(*local);
  return bases;
}

namespace {

// A name used as one folder name only: no separators, no drive, not "." or "..", and not
// empty or blank (joined to a base it would name the base itself, or a folder no one named).
bool usable_folder_name(const std::string& name) {
  return is_plain_file_name(name) && name.find_first_of("\\:") == std::string::npos && !is_blank(name);
}

// `key` is `folder` or inside it (both path keys).
bool at_or_inside(std::string_view key, std::string_view folder) {
  if (key == folder || folder == "/") return true;
  return key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '/';
}

// A name that may stand for an app's own folder directly in a base.
bool own_folder_name(const std::string& name) { return usable_folder_name(name) && !is_shared_desktop_name(name); }

// Names the desktop keeps directly in ~/.config and ~/.local/share for all programs, sorted by
// bytes. Each is shared: by the menus and launchers, the toolkits' and the session's settings,
// the desktop's stores (keys, trash, recent files, search index), Flatpak's own installation,
// or the user's services.
constexpr std::string_view kSharedDesktopNames[] = {
    "QtProject.conf", "Trash",          "Trolltech.conf",    "akonadi",          "applications",
    "autostart",      "backgrounds",    "baloo",             "bash-completion",  "color",
    "containers",     "dbus-1",         "dconf",             "desktop-directories", "enchant",
    "environment.d",  "evolution",      "fcitx",             "fcitx5",           "flatpak",
    "fontconfig",     "fonts",          "gnome-session",     "gnome-shell",      "goa-1.0",
    "gtk-2.0",        "gtk-3.0",        "gtk-4.0",           "gvfs-metadata",    "ibus",
    "icc",            "icons",          "kdeglobals",        "keyrings",         "kwalletd",
    "man",            "menus",          "mime",              "mimeapps.list",    "monitors.xml",
    "pipewire",       "pulse",          "recently-used.xbel", "sounds",          "systemd",
    "themes",         "tracker",        "tracker3",          "user-dirs.dirs",   "user-dirs.locale",
    "user-places.xbel", "wireplumber",  "xdg-desktop-portal", "xorg",
};
static_assert(std::ranges::is_sorted(kSharedDesktopNames));

}  // namespace

bool is_shared_desktop_name(std::string_view name) {
  return std::binary_search(std::begin(kSharedDesktopNames), std::end(kSharedDesktopNames), name);
}

std::vector<UninstallEntry> without_repeats(std::vector<UninstallEntry> entries) {
  std::set<std::pair<std::string, std::optional<std::string>>> seen;
  std::vector<UninstallEntry> unique;
  for (auto& e : entries)
    if (seen.emplace(to_lower(e.name), e.version).second) unique.push_back(std::move(e));
  return unique;
}

std::vector<UninstallEntry> enumerate_installed_apps(const AppCatalog& catalog) {
  return without_repeats(catalog.entries());
}

bool compare_apps(const InstalledApp& a, const InstalledApp& b) {
  if (a.bytes != b.bytes) return a.bytes > b.bytes;
  return to_lower(a.name) < to_lower(b.name);  // std::string compares bytes as unsigned
}

std::vector<InstalledApp> list_installed_apps(const AppCatalog& catalog, const std::vector<std::string>& bases,
                                              const ProtectedLocations& protected_locations) {
  auto installed = catalog.entries();
  const LeftoverFinder finder(installed, bases, protected_locations);
  std::vector<InstalledApp> apps;
  for (auto& e : without_repeats(std::move(installed))) {
    InstalledApp app;
    for (auto& found : finder.find_paths(e)) {
      app.leftovers.push_back(std::move(found.shown));
      app.leftover_places.push_back(std::move(found.place));
    }
    app.id = std::move(e.id);
    app.name = std::move(e.name);
    app.version = std::move(e.version);
    app.publisher = std::move(e.publisher);
    app.location = std::move(e.install_location);
    app.bytes = uint64_t{e.estimated_size_kb} * 1024;
    apps.push_back(std::move(app));
  }
  std::stable_sort(apps.begin(), apps.end(), compare_apps);
  return apps;
}

LeftoverFinder::LeftoverFinder(const std::vector<UninstallEntry>& installed, std::vector<std::string> bases,
                               ProtectedLocations protected_locations)
    : protected_(std::move(protected_locations)) {
  // Each resolved once: what is shown and deleted lies below the real folder, so no link on
  // the way makes a deletion refuse what the list offered. A folder whose content is the
  // system's or many places' (an XDG variable set to "/", /usr or /home) is looked in for
  // nothing: what lies there is no one app's.
  auto usable = [&](const std::string& folder) -> std::optional<std::string> {
    auto real = canonical_path(folder);
    if (!real || holds_system_or_shared(protected_, *real)) return std::nullopt;
    return std::move(real).value();
  };
  for (const auto& base : bases)
    if (auto real = usable(base)) bases_.push_back(std::move(*real));
  for (const auto& e : installed) {
    if (!e.data_folder) continue;
    const std::string home = platform::parent_path(*e.data_folder);
    if (data_homes_.contains(home)) continue;
    if (auto real = usable(home)) data_homes_.emplace(home, std::move(*real));
  }
  for (const auto& base : bases_) base_keys_.push_back(path_key(base));
  for (const auto& [home, real] : data_homes_) base_keys_.push_back(path_key(real));
  for (const auto& e : installed)
    for (const auto& candidate : candidates(e)) owners_[path_key(candidate.path)].insert(e.id);
}

std::vector<LeftoverFinder::Candidate> LeftoverFinder::candidates(const UninstallEntry& entry) const {
  std::vector<Candidate> out;
  auto add = [&](const std::string& base, std::vector<std::string> names) {
    std::string path = base;
    for (const auto& name : names) path = platform::join_path(path, name);
    out.push_back({base, std::move(names), std::move(path)});
  };
  if (!entry.own_data_only) {
    for (const auto& base : bases_) {
      if (own_folder_name(entry.name)) add(base, {entry.name});
      if (entry.publisher && own_folder_name(*entry.publisher) && usable_folder_name(entry.name))
        add(base, {*entry.publisher, entry.name});
    }
  }
  if (entry.data_folder) {
    auto home = data_homes_.find(platform::parent_path(*entry.data_folder));
    const std::string name = platform::file_name(*entry.data_folder);
    if (home != data_homes_.end() && usable_folder_name(name)) add(home->second, {name});
  }
  std::erase_if(out, [&](const Candidate& c) { return is_protected(protected_, c.path) || !one_apps_place(c); });
  return out;
}

// Strictly inside the folder it is looked for in, and neither a folder that leftovers are
// looked for in (the settings or data folder nested in the other, the folder of the apps' own
// data folders) nor one above such a folder: those hold every other program's data.
bool LeftoverFinder::one_apps_place(const Candidate& c) const {
  const std::string key = path_key(c.path), base = path_key(c.base);
  if (key == base || !at_or_inside(key, base)) return false;
  return std::none_of(base_keys_.begin(), base_keys_.end(), [&](const std::string& b) { return at_or_inside(b, key); });
}

bool LeftoverFinder::named_by_another(const std::string& key, const std::string& id) const {
  auto other = [&](const std::set<std::string>& owners) { return owners.size() > 1 || *owners.begin() != id; };
  // The place itself and every folder above it...
  for (std::string k = key; !k.empty(); k = platform::parent_path(k)) {
    auto it = owners_.find(k);
    if (it != owners_.end() && other(it->second)) return true;
    if (k == "/") break;
  }
  // ...and everything inside it.
  const std::string inside = key == "/" ? key : key + "/";
  for (auto it = owners_.lower_bound(inside); it != owners_.end() && it->first.starts_with(inside); ++it)
    if (other(it->second)) return true;
  return false;
}

// The candidate as it is now, reached from its base by the one way in of every deletion, with
// that way's checks: nothing when it does not exist, is a link or a mount point, or lies behind
// a link or a mount point below its base. What the way would refuse is never offered, and a
// mount point's size (another volume's) never counts.
std::optional<FoundLeftover> LeftoverFinder::look_at(const Candidate& c) const {
  auto base_meta = platform::metadata(c.base, /*follow_links=*/false);
  if (!base_meta || base_meta->kind != platform::EntryKind::folder) return std::nullopt;
  KnownWay way{c.base, identity_of(*base_meta), {}, &kChangedSinceAppList};
  for (const auto& name : c.names) way.steps.push_back({name, std::nullopt});
  DeleteReport refused;  // why it is not offered: nothing to tell
  auto reached = reach_checked(way, c.path, protected_, LinkAtEnd::refused, refused);
  if (!reached) return std::nullopt;
  FoundLeftover found;
  found.place = {c.path, c.base, way.root_identity, identity_of(reached->meta), {}};
  found.shown.path = lossy_text(c.path);
  found.shown.is_dir = reached->meta.kind == platform::EntryKind::folder;
  found.shown.bytes = reached->meta.allocated;
  if (found.shown.is_dir) {
    // Measured through the folder opened, checked to be the one just reached.
    auto dir = platform::open_dir_at(reached->holder, reached->name);
    if (!dir) return std::nullopt;
    auto opened = platform::metadata_of(*dir);
    if (!opened || !same_identity(*opened, found.place.identity) || platform::folder_mounted_here(*opened)) return std::nullopt;
    FolderMeasure measure = measure_folder(*dir);
    found.shown.bytes = measure.bytes;
    found.place.left_out = std::move(measure.left_out);
  }
  return found;
}

std::vector<LeftoverFinder::Candidate> LeftoverFinder::own_candidates(const UninstallEntry& entry) const {
  std::vector<Candidate> own;
  std::set<std::string> seen_keys;
  for (auto& candidate : candidates(entry)) {
    const std::string key = path_key(candidate.path);
    // The key is remembered before the tests: a later spelling of a missing one is skipped too.
    if (!seen_keys.insert(key).second) continue;
    if (!named_by_another(key, entry.id)) own.push_back(std::move(candidate));
  }
  return own;
}

std::vector<std::string> LeftoverFinder::own_places(const UninstallEntry& entry) const {
  std::vector<std::string> paths;
  for (auto& candidate : own_candidates(entry)) paths.push_back(std::move(candidate.path));
  return paths;
}

std::vector<FoundLeftover> LeftoverFinder::find_paths(const UninstallEntry& entry) const {
  std::vector<FoundLeftover> found;
  for (const auto& candidate : own_candidates(entry))
    if (auto leftover = look_at(candidate)) found.push_back(std::move(*leftover));
  return found;
}

std::vector<Leftover> LeftoverFinder::find(const UninstallEntry& entry) const {
  std::vector<Leftover> shown;
  for (auto& f : find_paths(entry)) shown.push_back(std::move(f.shown));
  return shown;
}

}  // namespace halvex::apps
