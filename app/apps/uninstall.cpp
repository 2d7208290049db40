#include "app/apps/uninstall.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "app/apps/installed_apps.h"
#include "core/delete/folder_deleter.h"
#include "core/path_key.h"
#include "core/platform/fs.h"
#include "core/platform/process.h"
#include "core/text.h"

namespace halvex::apps {

std::string UninstallError::text() const {
  switch (kind) {
    case Kind::appNotFound:
      return "app not found; refresh the list";
    case Kind::foreignLeftover:
      return "that leftover does not belong to this app";
    case Kind::uninstallerFailed:
      return "could not start the uninstaller: " + detail;
    case Kind::uninstallerExited:
      return "the uninstaller exited with " + detail;
  }
  return {};
}

std::string exit_status_text(uint32_t code) {
  if (code & 0x80000000u) return fmt::format("exit code: 0x{:08x}", code);
  return fmt::format("exit code: {}", code);
}

Result<DeleteReport, UninstallError> run_uninstall(const std::string& id, bool run_uninstaller,
                                                   const std::vector<std::string>& leftovers,
                                                   const std::vector<LeftoverPlace>& listed,
                                                   const ResolveProtected& protected_now,
                                                   const AppCatalog& catalog, const std::vector<std::string>& bases,
                                                   const Launcher& launcher) {
  auto installed = catalog.entries();
  auto entries = without_repeats(installed);
  auto entry = std::find_if(entries.begin(), entries.end(), [&](const UninstallEntry& e) { return e.id == id; });
  if (entry == entries.end()) return err(UninstallError{UninstallError::Kind::appNotFound, {}});

  // Each chosen path is the shown text of a place that holds this app's leftovers alone, as
  // the app is found now; what gets deleted is that place's real path, whose bytes the text may
  // not keep. A text that two places share (their paths differ only in bytes that are not
  // UTF-8) names neither for sure. It is deleted as the list shown found it: one the user never
  // saw is not theirs to delete. Whether it is still there, and still the one shown, the
  // deletion itself finds out and says.
  const auto own = LeftoverFinder(installed, bases, protected_now()).own_places(*entry);
  std::vector<const LeftoverPlace*> targets;
  for (const auto& chosen : leftovers) {
    const std::string key = path_key(chosen);
    const std::string* match = nullptr;
    for (const auto& place : own) {
      if (path_key(lossy_text(place)) != key) continue;
      if (match) return err(UninstallError{UninstallError::Kind::foreignLeftover, {}});
      match = &place;
    }
    if (!match) return err(UninstallError{UninstallError::Kind::foreignLeftover, {}});
    auto shown = std::find_if(listed.begin(), listed.end(),
                              [&](const LeftoverPlace& p) { return p.real_path == *match; });
    if (shown == listed.end()) return err(UninstallError{UninstallError::Kind::foreignLeftover, {}});
    // A leftover chosen twice is deleted and reported once.
    if (std::find(targets.begin(), targets.end(), &*shown) == targets.end()) targets.push_back(&*shown);
  }

  if (run_uninstaller) {
    // A missing tool is named: the shell would only exit with 127.
    for (const auto& program : entry->programs)
      if (!platform::program_exists(program))
        return err(UninstallError{UninstallError::Kind::uninstallerFailed, "the program " + program + " was not found"});
    // The stored string is the job: the shell runs it as given, nothing is added to it.
    auto code = launcher.run_and_wait({"/bin/sh", "-c", entry->uninstall_string});
    if (!code) return err(UninstallError{UninstallError::Kind::uninstallerFailed, code.error().text()});
    if (*code != 0)
      return err(UninstallError{UninstallError::Kind::uninstallerExited, exit_status_text(*code)});
  }

  const std::atomic<bool> never_cancelled{false};
  // As they are once the uninstaller has run: a link it or the user made meanwhile protects what
  // it leads to.
  const ProtectedLocations protected_locations = protected_now();
  DeleteContext ctx{protected_locations, never_cancelled, {}};
  DeleteReport report;
  for (const LeftoverPlace* target : targets) {
    auto way = way_below(target->base, target->base_identity, target->real_path, target->identity,
                         kChangedSinceAppList);
    if (!way) {
      push_failure(report, target->real_path, FailureReason::guarded, kOutsideItsBaseMessage);
      continue;
    }
    // What lay under a mount point inside it when it was listed was never shown: kept.
    merge_reports(report, delete_path_checked(*way, ctx, target->left_out));
  }
  report.cancelled = false;
  return report;
}

}  // namespace halvex::apps
