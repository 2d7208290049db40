// The back end's messages that the page tells apart are kept word for word in the page's table
// (ui/src/bridge/backendMessages.json), whose every text the page's own tests hold its patterns
// to. Here each text is checked against what the back end really says: a message reworded on
// either side alone fails one of the two.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <sqlite3.h>

#include "app/apps/reveal.h"
#include "app/apps/uninstall.h"
#include "app/commands/commands.h"
#include "backend_messages.h"
#include "command_harness.h"
#include "core/delete/known_way.h"
#include "core/delete/tree_delete.h"
#include "core/scan/walk.h"
#include "core/store/store.h"
#include "core/store/waiting_log.h"
#include "support/scoped_env.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// Neither a file manager nor an application that opens folders: what reveal says then.
struct NoOpener : apps::Launcher {
  // The launcher's members answer at once without running anything: run_and_wait reports exit code
  // 0, spawn succeeds, show_items reports false, and open_folder fails with the
  // apps::kNoFolderApplication text, so reveal is left with no way to show a folder.
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override { return 0u; }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>&) const override { return Unit{}; }
  bool show_items(const std::string&) const override { return false; }
  Result<Unit, std::string> open_folder(const std::string&) const override {
    return err(std::string(apps::kNoFolderApplication));
  }
};

// Turns an SQLite result code into SQLite's own description of it and passes that through
// StoreError::text(), so the comparison covers the store's formatting as well as SQLite's wording.
std::string database_error(int code) { return StoreError{sqlite3_errstr(code)}.text(); }
// Same for an errno value, formatted by platform::OsError::text().
std::string os_error(int code) { return platform::OsError{code}.text(); }

}  // namespace

// Fills `said` with each message the back end produces, keyed as in the page's table, and then
// holds the table to it entry by entry.
TEST(Contract, ThePagesTableHoldsTheBackEndsOwnMessages) {
  CommandHarness h;
  std::map<std::string, std::string> said;

  // With no scan loaded yet, get_node fails with the no-scan message.
  said["noScan"] = h.failure("get_node", {{"id", 0}});
  write_file(h.dir() / "r/a/f", 10);
  // The later failures need a loaded scan; with one file in a/ the scan has only a few nodes, so
  // id 999999 lies outside it.
  h.ok("start_scan", {{"root", h.dir() / "r"}, {"onProgress", "__CHANNEL__:1"}});
  said["notInScan"] = h.failure("get_node", {{"id", 999'999}});
  // No duplicate search has run, so result 1 is unknown and deleting from it fails.
  said["noDupes"] = h.failure("delete_dupes", {{"selections", json::array()}, {"resultId", 1}});

  // An uninstaller whose tool is missing never starts.
  apps::UninstallEntry app;
  // A single installed entry whose uninstall command needs the program flatpak.
  app.id = "flatpak-user\\org.example.Viewer";
  app.name = "Viewer";
  app.uninstall_string = "flatpak uninstall --noninteractive --user org.example.Viewer";
  app.programs = {"flatpak"};
  h.installed_apps().listed = {app};
  // list_apps answers with a listId that uninstall_app must be given back, so a changed listing
  // can be told apart from the one the page showed.
  const json list_id = h.ok("list_apps")[0]["listId"];
  const auto uninstall = [&](const std::string& id, const json& from_list) {
    return h.failure("uninstall_app",
                     {{"id", id}, {"removeApp", true}, {"leftovers", json::array()}, {"listId", from_list}});
  };
  {
    // PATH names a folder below the harness directory that holds no programs, so flatpak cannot be
    // found and the uninstaller never starts; the block keeps the change to this one call.
    ScopedEnv path{"PATH", h.dir() / "no-programs"};
    said["uninstallerNotStarted"] = uninstall(app.id, list_id);
  }
  // An id absent from the listing gives appNotFound.
  said["appNotFound"] = uninstall("deb\\gone", list_id);
  // A listId one past the current one stands for a listing that no longer matches, which gives
  // appsChanged.
  said["appsChanged"] = uninstall(app.id, list_id.get<int64_t>() + 1);
  // These three texts come straight from UninstallError with the given detail, without driving a
  // command.
  said["appNoLongerInstalled"] = apps::UninstallError{apps::UninstallError::Kind::appNotFound, {}}.text();
  said["foreignLeftover"] = apps::UninstallError{apps::UninstallError::Kind::foreignLeftover, {}}.text();
  // The detail is exit_status_text(1), so the table's text must hold that wording for exit status
  // 1.
  said["uninstallerExited"] = apps::UninstallError{apps::UninstallError::Kind::uninstallerExited, apps::exit_status_text(1)}.text();
  said["noFileManager"] = apps::reveal_in_explorer("/data/a.txt", NoOpener{}).error();

  // Texts the commands return as constants are compared as they stand.
  said["otherVolumeFolder"] = commands::kOtherVolumeFolderMessage;
  said["otherVolumeItem"] = kOtherVolumeMessage;
  said["scanRunning"] = commands::kScanRunningMessage;
  said["dupesChanged"] = commands::kDupesChangedMessage;
  said["typeNameExactly"] = error_text(DeleteFileError::ConfirmationRequired);

  // Each SQLite result code maps to its own table key.
  said["historyReadOnly"] = database_error(SQLITE_READONLY);
  said["historyLocked"] = database_error(SQLITE_BUSY);
  said["historyTableLocked"] = database_error(SQLITE_LOCKED);
  said["historyDiskFull"] = database_error(SQLITE_FULL);
  said["historyIoError"] = database_error(SQLITE_IOERR);
  said["historyUnusable"] = database_error(SQLITE_CANTOPEN);
  // ELOOP wrapped as a scan I/O error yields the unreadable-folder text.
  said["folderUnreadable"] = ScanError::io(platform::OsError{ELOOP}).text();
  said["notAFolder"] = ScanError::not_a_folder("/data/notes.txt").text();
  said["diskFull"] = os_error(ENOSPC);
  said["ioError"] = os_error(EIO);
  said["readOnlyDisk"] = os_error(EROFS);
  said["permissionDenied"] = os_error(EACCES);
  said["notPermitted"] = os_error(EPERM);
  said["noSuchFile"] = os_error(ENOENT);
  said["notADirectory"] = os_error(ENOTDIR);
  said["historyChangedWithOurs"] = StoreError{std::string(kHistoryChangedWithOursWaiting)}.text();
  // The gone-history text is kHistoryGone followed by a database path, so the table holds it with
  // this example path.
  said["historyGone"] = StoreError{std::string(kHistoryGone) + "/home/me/.config/com.halvex.app/halvex.db"}.text();
  // The marks message is a prefix joined to a store error's own text.
  said["marksUnread"] = std::string(commands::kMarksUnreadMessage) + StoreError{"file is not a database"}.text();
  // Empty, so every key in the table has to be checked in this test.
  const std::set<std::string> checked_elsewhere = {};

  const json table = backend_messages();
  // ASSERT stops at the first table key with no entry here; EXPECT then reports each text that
  // differs, naming its key.
  for (const auto& [key, text] : table.items()) {
    if (checked_elsewhere.contains(key)) continue;
    ASSERT_TRUE(said.contains(key)) << "the table's message " << key << " is not checked here";
    EXPECT_EQ(text.get<std::string>(), said[key]) << key;
  }
  // Every table key was found in `said`, so equal sizes leave no key of `said` outside the table;
  // here that means exactly 33 entries in the table.
  EXPECT_EQ(table.size(), said.size() + checked_elsewhere.size()) << "a message checked here is missing in the table";
}
