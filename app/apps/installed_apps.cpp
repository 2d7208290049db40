#include "app/apps/installed_apps.h"

#include <algorithm>
#include <atomic>
#include <set>

#include <fcntl.h>
#include <iterator>

#include <tbb/parallel_for_each.h>

#include "core/path_key.h"
#include "core/platform/beneath.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"
#include "core/text.h"
#include "core/types.h"

namespace halvex::apps {

const UninstallSource kUninstallSources[3] = {
    {"deb", RegRoot::localMachine, kKeyWow64_64, false},
    {"flatpak-system", RegRoot::localMachine, kKeyWow64_32, true},
    {"flatpak-user", RegRoot::currentUser, 0, true},
};

std::vector<std::string> leftover_bases() {
  std::vector<std::string> bases;
  if (auto roaming = platform::roaming_data_dir()) bases.push_back(*roaming);
  if (auto local = platform::local_data_dir()) bases.push_back(*local);
  return bases;
}

namespace {

std::optional<UninstallEntry> read_entry(const RegistryKey& key, const UninstallSource& source,
                                         const std::u16string& subkey) {
  auto name = read_reg_string(key, u"DisplayName");
  if (!name) return std::nullopt;
  if (read_reg_number(key, u"SystemComponent") == 1u) return std::nullopt;
  if (read_reg_string(key, u"ParentKeyName")) return std::nullopt;
  auto uninstall = read_reg_string(key, u"UninstallString");
  if (!uninstall) return std::nullopt;
  UninstallEntry e;
  e.id = std::string(source.label) + "\\" + utf16_to_utf8(subkey);
  e.name = std::move(*name);
  e.uninstall_string = std::move(*uninstall);
  e.version = read_reg_string(key, u"DisplayVersion");
  e.publisher = read_reg_string(key, u"Publisher");
  e.install_location = read_reg_string(key, u"InstallLocation");
  e.estimated_size_kb = read_reg_number(key, u"EstimatedSize").value_or(0);
  e.data_folder = read_reg_string(key, kDataFolderValue);
  e.own_data_only = source.own_data_only;
  return e;
}

void read_source(const Registry& registry, const UninstallSource& source, std::vector<UninstallEntry>& out) {
  const uint32_t access = kKeyRead | source.view;
  auto root = registry.open(source.root, kUninstallKey, access);
  if (!root) return;
  for (uint32_t index = 0;; ++index) {
    SubkeyName sub = root->subkey(index);
    if (sub.status == SubkeyName::Status::noMore) break;
    if (sub.status == SubkeyName::Status::unreadable || !is_valid_utf16(sub.name)) continue;
    auto key = root->open_subkey(sub.name, access);
    if (!key) continue;
    if (auto entry = read_entry(*key, source, sub.name)) out.push_back(std::move(*entry));
  }
}

// A name used as one folder name only: no separators, no drive, not "." or "..".
bool usable_folder_name(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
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

std::vector<UninstallEntry> read_uninstall_entries(const Registry& registry) {
  std::vector<UninstallEntry> all;
  for (const auto& source : kUninstallSources) read_source(registry, source, all);
  return all;
}

std::vector<UninstallEntry> without_repeats(std::vector<UninstallEntry> entries) {
  std::set<std::pair<std::string, std::optional<std::string>>> seen;
  std::vector<UninstallEntry> unique;
  for (auto& e : entries)
    if (seen.emplace(to_lower(e.name), e.version).second) unique.push_back(std::move(e));
  return unique;
}

std::vector<UninstallEntry> enumerate_installed_apps(const Registry& registry) {
  return without_repeats(read_uninstall_entries(registry));
}

bool compare_apps(const InstalledApp& a, const InstalledApp& b) {
  if (a.bytes != b.bytes) return a.bytes > b.bytes;
  return to_lower(a.name) < to_lower(b.name);  // std::string compares bytes as unsigned
}

std::vector<InstalledApp> list_installed_apps(const Registry& registry, const std::vector<std::string>& bases,
                                              const ProtectedLocations& protected_locations) {
  auto installed = read_uninstall_entries(registry);
  const LeftoverFinder finder(installed, bases, protected_locations);
  std::vector<InstalledApp> apps;
  for (auto& e : without_repeats(std::move(installed))) {
    InstalledApp app;
    app.leftovers = finder.find(e);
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
    : bases_(std::move(bases)), protected_(std::move(protected_locations)) {
  for (const auto& e : installed)
    for (const auto& candidate : candidates(e)) owners_[path_key(candidate)].insert(e.id);
}

std::vector<std::string> LeftoverFinder::candidates(const UninstallEntry& entry) const {
  std::vector<std::string> out;
  if (!entry.own_data_only) {
    for (const auto& base : bases_) {
      if (own_folder_name(entry.name)) out.push_back(platform::join_path(base, entry.name));
      if (entry.publisher && own_folder_name(*entry.publisher) && usable_folder_name(entry.name))
        out.push_back(platform::join_path(platform::join_path(base, *entry.publisher), entry.name));
    }
  }
  if (entry.data_folder) out.push_back(*entry.data_folder);
  std::erase_if(out, [&](const std::string& c) { return is_protected(protected_, c); });
  return out;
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

std::vector<FoundLeftover> LeftoverFinder::find_paths(const UninstallEntry& entry) const {
  std::vector<FoundLeftover> found;
  std::set<std::string> seen_keys;
  for (const auto& candidate : candidates(entry)) {
    const std::string key = path_key(candidate);
    // The key is remembered before the tests: a later spelling of a missing one is skipped too.
    if (!seen_keys.insert(key).second) continue;
    if (named_by_another(key, entry.id)) continue;
    auto meta = platform::metadata(candidate, /*follow_links=*/false);
    if (!meta || meta->kind == platform::EntryKind::link) continue;
    Leftover l;
    l.path = lossy_text(candidate);
    l.is_dir = meta->kind == platform::EntryKind::folder;
    l.bytes = l.is_dir ? folder_size(candidate) : meta->allocated;
    found.push_back({candidate, std::move(l)});
  }
  return found;
}

std::vector<Leftover> LeftoverFinder::find(const UninstallEntry& entry) const {
  std::vector<Leftover> shown;
  for (auto& f : find_paths(entry)) shown.push_back(std::move(f.shown));
  return shown;
}

uint64_t folder_size(const std::string& path) {
  const std::string parent = platform::parent_path(path);
  auto parent_fd = platform::open_dir(parent.empty() ? "." : parent);
  if (!parent_fd) return 0;
  auto fd = platform::open_dir_at(*parent_fd, platform::file_name(path));
  return fd ? folder_size(*fd) : 0;
}

uint64_t folder_size(const platform::Fd& folder) {
  auto meta = platform::metadata_of(folder);
  if (!meta) return 0;
  const uint64_t device = meta->device;
  std::atomic<uint64_t> total{0};
  // Each folder is one work item, named by its path below `folder` and opened beneath it
  // without links, so a folder swapped for a link is not entered. Subfolders are fed back to
  // the pool instead of recursing: the depth of the tree never bears on any stack.
  std::vector<std::string> start{""};
  tbb::parallel_for_each(start.begin(), start.end(), [&](const std::string& relative, auto& feeder) {
    auto fd = platform::open_beneath(folder, relative, O_RDONLY | O_DIRECTORY);
    if (!fd) return;
    auto reader = platform::DirReader::open(std::move(fd).value());
    if (!reader) return;
    uint64_t bytes = 0;
    platform::DirEntry e;
    while (reader->next(e)) {
      if (e.error) continue;
      if (e.meta.kind == platform::EntryKind::folder) {
        // What is mounted below is another place's data, even a bind mount of the same device.
        if (e.meta.device == device && !e.meta.mount_root)
          feeder.add(relative.empty() ? std::string(e.name) : platform::join_path(relative, e.name));
      } else if (e.meta.kind == platform::EntryKind::file) {
        bytes += e.meta.allocated;
      }
    }
    total.fetch_add(bytes, std::memory_order_relaxed);
  });
  return total.load();
}

}  // namespace halvex::apps
