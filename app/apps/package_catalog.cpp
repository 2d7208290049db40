/*
 * Builds the running system's list of installed programs from three package sources, always in the
 * same order: dpkg's packages under the system root, then the Flatpak system installation, then
 * the Flatpak user installation when a user data folder is known. Every entry read passes through
 * add_listed, which turns its texts into shown text and drops any entry left without a name.
 * system_apps hands out one stateless catalog that looks up the roots again on each call.
 */
#include "app/apps/package_catalog.h"

#include <vector>

#include "app/apps/dpkg_packages.h"
#include "app/apps/flatpak_apps.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex::apps {

namespace {

// A text read from a package's files, as shown: lossy UTF-8, nothing when blank.
std::optional<std::string> shown(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string lossy = lossy_text(*text);
  if (is_blank(lossy)) return std::nullopt;
  return lossy;
}

// Appends in read order. An entry whose name is missing, or blank once made lossy, is skipped, so
// a package whose name reads only as spaces never reaches the list.
void add_listed(std::vector<UninstallEntry> read, std::vector<UninstallEntry>& out) {
  for (auto& e : read) {
    auto name = shown(e.name);
    if (!name) continue;
    e.name = std::move(*name);
    e.version = shown(e.version);
    e.install_location = shown(e.install_location);
    out.push_back(std::move(e));
  }
}

// The running system's places, looked up on each call: the environment may change.
class RunningSystem final : public AppCatalog {
 public:
  // A new PackageCatalog on every call, so a changed data folder or home is seen on the next
  // listing.
  std::vector<UninstallEntry> entries() const override { return PackageCatalog(running_system_roots()).entries(); }
};

}  // namespace

PackageRoots running_system_roots() {
  PackageRoots roots;
  roots.user_data = platform::local_data_dir();
  roots.home = platform::profile_dir();
  return roots;
}

std::vector<UninstallEntry> PackageCatalog::entries() const {
  std::vector<UninstallEntry> all;
  add_listed(read_dpkg_packages(roots_.system), all);
  add_listed(read_flatpak_apps(platform::join_path(roots_.system, "var/lib/flatpak"), FlatpakScope::system,
                               roots_.home),
             all);
  // Without a user data folder only the user installation is skipped; both system sources are
  // still read.
  if (roots_.user_data)
    add_listed(read_flatpak_apps(platform::join_path(*roots_.user_data, "flatpak"), FlatpakScope::user, roots_.home),
               all);
  return all;
}

const AppCatalog& system_apps() {
  static const RunningSystem running;  // stateless
  return running;
}

}  // namespace halvex::apps
