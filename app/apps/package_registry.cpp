/*
 * Presents the package systems' programs through the registry seam: each open of the Uninstall key
 * reads one package source afresh and turns its entries into an in-memory key. The root and the
 * view pick the source: the current user gets the Flatpak user installation, the machine's 32-bit
 * view gets the Flatpak system installation, and any other machine view gets dpkg's packages.
 * present builds that key, and system_registry hands out one stateless registry that looks up the
 * running system's roots on every open.
 */
#include "app/apps/package_registry.h"

#include <vector>

#include "app/apps/dpkg_packages.h"
#include "app/apps/flatpak_apps.h"
#include "app/apps/installed_apps.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"

namespace halvex::apps {

namespace {

// One subkey per entry key. An optional field that is absent gets no value at all, so a reader
// sees it as missing rather than empty. Two entries with the same key land in one subkey, and
// since a value lookup returns the first match, the first entry's values win.
MemoryRegistry::Key present(std::vector<PackageEntry> entries) {
  MemoryRegistry::Key key;
  for (auto& e : entries) {
    auto& values = key.subkeys[utf8_to_utf16(e.key)].values;
    values.push_back({u"DisplayName", reg_string(utf8_to_utf16(e.name))});
    if (e.version) values.push_back({u"DisplayVersion", reg_string(utf8_to_utf16(*e.version))});
    if (e.install_location) values.push_back({u"InstallLocation", reg_string(utf8_to_utf16(*e.install_location))});
    if (e.size_kb) values.push_back({u"EstimatedSize", reg_dword(*e.size_kb)});
    values.push_back({u"UninstallString", reg_string(utf8_to_utf16(e.uninstall_string))});
    if (e.data_folder) values.push_back({std::u16string(kDataFolderValue), reg_string(utf8_to_utf16(*e.data_folder))});
  }
  return key;
}

// The running system's places, looked up on each open: the environment may change.
class RunningSystemRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> open(RegRoot root, std::u16string_view path, uint32_t access) const override {
    return PackageRegistry(running_system_roots()).open(root, path, access);
  }
};

}  // namespace

PackageRoots running_system_roots() {
  PackageRoots roots;
  roots.user_data = platform::local_data_dir();
  roots.home = platform::profile_dir();
  return roots;
}

std::unique_ptr<RegistryKey> PackageRegistry::open(RegRoot root, std::u16string_view path, uint32_t access) const {
  // Any other path is missing here, including a subkey of the Uninstall key; subkeys are reached
  // through the returned key instead.
  if (path != kUninstallKey) return nullptr;
  if (root == RegRoot::currentUser) {
    // Without a user data folder the user's hive has no Uninstall key at all, rather than an empty
    // one.
    if (!roots_.user_data) return nullptr;
    return make_owned_key(present(
        read_flatpak_apps(platform::join_path(*roots_.user_data, "flatpak"), FlatpakScope::user, roots_.home)));
  }
  // The 32-bit flag selects the Flatpak system installation; machine access without it reads dpkg.
  if (access & kKeyWow64_32)
    return make_owned_key(present(read_flatpak_apps(platform::join_path(roots_.system, "var/lib/flatpak"),
                                                    FlatpakScope::system, roots_.home)));
  return make_owned_key(present(read_dpkg_packages(roots_.system)));
}

const Registry& system_registry() {
  static const RunningSystemRegistry running;  // stateless
  return running;
}

}  // namespace halvex::apps
