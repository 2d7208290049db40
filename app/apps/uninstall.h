#pragma once
// Removing an installed application: its own uninstaller and/or chosen leftovers.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/apps/launcher.h"
#include "app/apps/app_catalog.h"
#include "app/apps/installed_apps.h"
#include "core/delete/protected_locations.h"
#include "core/delete/report.h"
#include "core/result.h"

namespace halvex::apps {

struct UninstallError {
  // uninstallerFailed: it never ran (a tool missing, or it could not be started);
  // uninstallerExited: it ran and ended with a failure.
  enum class Kind { appNotFound, foreignLeftover, uninstallerFailed, uninstallerExited } kind;
  std::string detail;  // uninstallerFailed: why it could not start; uninstallerExited: the exit status text

  std::string text() const;
};

// The row of a leftover that does not lie inside the folder it was found in.
inline constexpr std::string_view kOutsideItsBaseMessage = "Outside the folder it was found in.";

// The places no deletion may touch, resolved as they are when it is called.
using ResolveProtected = std::function<ProtectedLocations()>;

// "exit code: N" in decimal, or in "0x" lower-case hex when the top bit is set.
std::string exit_status_text(uint32_t code);

// Looks the application up again in the catalog, checks every chosen leftover against the
// places that hold its leftovers alone now (by path key) and against `listed`, where the list the user was shown
// found them; runs its uninstall string through /bin/sh when asked and waits (a program the
// string needs that is not on PATH fails it, named, before it runs); then deletes the
// leftovers with the deletion checks, each reached from the folder it was found in and both
// still the folder or file that list found (with that folder as the root of the checks).
// Nothing runs or is deleted before every check has passed. The protected places are resolved
// for those checks and again when the deletion starts: the uninstaller may have run meanwhile.
Result<DeleteReport, UninstallError> run_uninstall(const std::string& id, bool run_uninstaller,
                                                   const std::vector<std::string>& leftovers,
                                                   const std::vector<LeftoverPlace>& listed,
                                                   const ResolveProtected& protected_now,
                                                   const AppCatalog& catalog, const std::vector<std::string>& bases,
                                                   const Launcher& launcher);

}  // namespace halvex::apps
