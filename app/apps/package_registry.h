#pragma once
// The running system's own list of installed programs, presented through the registry seam
// as the three places of Uninstall entries, so that the filters, repeats, sort and
// leftovers of the installed-apps list apply unchanged:
//   machine, 64-bit view  - Debian packages that ship a visible launcher
//   machine, 32-bit view  - the Flatpak system installation
//   current user          - the Flatpak user installation
// Each program is one subkey (package name or application id) with the values DisplayName,
// DisplayVersion, InstallLocation, EstimatedSize (KiB), UninstallString and, for Flatpak,
// DataFolder. Everything is read afresh on each open; nothing here ever writes.
#include <optional>
#include <string>

#include "app/apps/registry.h"

namespace halvex::apps {

// Where the package systems are read. Tests point them at a fake system in a temporary folder.
struct PackageRoots {
  std::string system = "/";                // dpkg's database, launchers, Flatpak system installation
  std::optional<std::string> user_data;    // the user's data folder; Flatpak's user installation is in it
  std::optional<std::string> home;         // the profile; a Flatpak app keeps its own data in it
};

// The running system's: "/", $XDG_DATA_HOME (else ~/.local/share) and the profile folder.
PackageRoots running_system_roots();

class PackageRegistry final : public Registry {
 public:
  explicit PackageRegistry(PackageRoots roots) : roots_(std::move(roots)) {}
  // Only the Uninstall key exists; every other key is missing.
  std::unique_ptr<RegistryKey> open(RegRoot root, std::u16string_view path, uint32_t access) const override;

 private:
  PackageRoots roots_;
};

}  // namespace halvex::apps
