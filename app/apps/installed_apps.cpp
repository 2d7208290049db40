#include "app/apps/installed_apps.h"

#include <algorithm>
#include <atomic>
#include <set>

#include <tbb/parallel_for_each.h>

#include "core/path_key.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"
#include "core/text.h"
#include "core/types.h"

namespace halvex::apps {

const UninstallSource kUninstallSources[3] = {
    {"deb", RegRoot::localMachine, kKeyWow64_64},
    {"flatpak-system", RegRoot::localMachine, kKeyWow64_32},
    {"flatpak-user", RegRoot::currentUser, 0},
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

}  // namespace

std::vector<UninstallEntry> enumerate_installed_apps(const Registry& registry) {
  std::vector<UninstallEntry> all;
  for (const auto& source : kUninstallSources) read_source(registry, source, all);

  std::set<std::pair<std::string, std::optional<std::string>>> seen;
  std::vector<UninstallEntry> unique;
  for (auto& e : all)
    if (seen.emplace(to_lower(e.name), e.version).second) unique.push_back(std::move(e));
  return unique;
}

bool compare_apps(const InstalledApp& a, const InstalledApp& b) {
  if (a.bytes != b.bytes) return a.bytes > b.bytes;
  return to_lower(a.name) < to_lower(b.name);  // std::string compares bytes as unsigned
}

std::vector<InstalledApp> list_installed_apps(const Registry& registry, const std::vector<std::string>& bases) {
  std::vector<InstalledApp> apps;
  for (auto& e : enumerate_installed_apps(registry)) {
    InstalledApp app;
    app.leftovers = find_leftovers(e, bases);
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

std::vector<FoundLeftover> find_leftover_paths(const UninstallEntry& entry, const std::vector<std::string>& bases) {
  std::vector<std::string> candidates;
  if (usable_folder_name(entry.name)) {
    for (const auto& base : bases) {
      candidates.push_back(platform::join_path(base, entry.name));
      if (entry.publisher && usable_folder_name(*entry.publisher))
        candidates.push_back(platform::join_path(platform::join_path(base, *entry.publisher), entry.name));
    }
  }
  if (entry.data_folder) candidates.push_back(*entry.data_folder);

  std::vector<FoundLeftover> found;
  std::set<std::string> seen_keys;
  for (const auto& candidate : candidates) {
    // The key is remembered before the tests: a later spelling of a missing one is skipped too.
    if (!seen_keys.insert(path_key(candidate)).second) continue;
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

std::vector<Leftover> find_leftovers(const UninstallEntry& entry, const std::vector<std::string>& bases) {
  std::vector<Leftover> shown;
  for (auto& f : find_leftover_paths(entry, bases)) shown.push_back(std::move(f.shown));
  return shown;
}

uint64_t folder_size(const std::string& path) {
  auto meta = platform::metadata(path, /*follow_links=*/true);
  if (!meta) return 0;
  const uint64_t device = meta->device;
  std::atomic<uint64_t> total{0};
  // Each folder is one work item; subfolders are fed back to the pool instead of recursing,
  // so the depth of the tree never bears on any stack.
  std::vector<std::string> start{path};
  tbb::parallel_for_each(start.begin(), start.end(), [&](const std::string& folder, auto& feeder) {
    auto fd = platform::open_dir(folder);
    if (!fd) return;
    auto reader = platform::DirReader::open(std::move(fd).value());
    if (!reader) return;
    uint64_t bytes = 0;
    platform::DirEntry e;
    while (reader->next(e)) {
      if (e.error) continue;
      if (e.meta.kind == platform::EntryKind::folder) {
        // What is mounted below is another place's data, even a bind mount of the same device.
        if (e.meta.device == device && !e.meta.mount_root) feeder.add(platform::join_path(folder, e.name));
      } else if (e.meta.kind == platform::EntryKind::file) {
        bytes += e.meta.allocated;
      }
    }
    total.fetch_add(bytes, std::memory_order_relaxed);
  });
  return total.load();
}

}  // namespace halvex::apps
