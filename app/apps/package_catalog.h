#pragma once
// The running system's own list of installed programs, in this order:
//   deb\<package>            Debian packages that ship a visible launcher
//   flatpak-system\<id>      the Flatpak system installation
//   flatpak-user\<id>        the Flatpak user installation
// Everything is read afresh on each call; nothing here ever writes.
#include <optional>
#include <string>

#include "app/apps/app_catalog.h"

namespace halvex::apps {

// Where the package systems are read. Tests point them at a fake system in a temporary folder.
struct PackageRoots {
  std::string system = "/";                // dpkg's database, launchers, Flatpak system installation
  std::optional<std::string> user_data;    // the user's data folder; Flatpak's user installation is in it
  std::optional<std::string> home;         // the profile; a Flatpak app keeps its own data in it
};

// The running system's: "/", $XDG_DATA_HOME (else ~/.local/share) and the profile folder.
PackageRoots running_system_roots();

class PackageCatalog final : public AppCatalog {
 public:
  explicit PackageCatalog(PackageRoots roots) : roots_(std::move(roots)) {}
  // The programs as the list shows them: names, versions and locations as lossy text, a
  // blank version or location as none, and a program without a name left out.
  std::vector<UninstallEntry> entries() const override;

 private:
  PackageRoots roots_;
};

}  // namespace halvex::apps
