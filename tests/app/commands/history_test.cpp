// What the history keeps and what the answers say about it: a scan that was not saved says so,
// a folder's places go to scans that can be shown, the scan just saved stays, a scan of a folder
// that could not be read is not kept; the marks of a UTF-16 file or of a file replaced (renamed or
// copied over) while the program runs never let a delete reach a folder marked Critical.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/commands/commands.h"
#include "backend_messages.h"
#include "command_harness.h"
#include "core/path_key.h"
#include "core/store/waiting_log.h"
#include "support/child_process.h"
#include "support/held_reader.h"
#include "support/history_backup.h"
#include "support/raw_db.h"
#include "support/tree_builder.h"
#include "support/unprivileged.h"

using namespace halvex;
using namespace halvex::test;

namespace {

std::string channel(uint32_t id) { return "__CHANNEL__:" + std::to_string(id); }

// The saved scans of `root`, as list_scans answers them, newest first.
std::vector<json> scans_of(CommandHarness& h, const std::string& root) {
  std::vector<json> found;
  for (const auto& record : h.ok("list_scans"))
    if (record["root"] == root) found.push_back(record);
  return found;
}

// Lays `count` rows of `root` in the scans table as another program would write them,
// with `started_at` given as an SQL expression.
void insert_scans(const std::string& db, const std::string& root, int count, const std::string& started_at) {
  RawDb raw(db);
  for (int i = 0; i < count; ++i)
    raw.exec("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, warning_bytes, "
             "critical_bytes) VALUES(?1, ?2, " + started_at + ", 4096, 1, 0, 4096, 0)",
             {root, path_key(root)});
}

// Another program renames a fresh history file of its own over the one the store opened,
// after laying its marks in it.
void replace_history_file(CommandHarness& h, const std::vector<std::pair<std::string, int>>& marks) {
  const std::string db = h.dir() / "halvex.db";
  RawDb(db).exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const std::string fresh = h.dir() / "fresh.db";
  ASSERT_TRUE(open_database(fresh).ok());
  {
    RawDb other(fresh);
    for (const auto& [path, rating] : marks)
      other.exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, " + std::to_string(rating) + ")",
                 {path_key(path), path});
  }
  std::filesystem::rename(fresh, db);
}


}  // namespace

// The answer of a scan says whether it went into the history: null when it did, the reason
// when it did not. The log keeps its warning.
TEST(History, AScanThatCouldNotBeSavedSaysWhyInItsAnswer) {
  const struct {
    const char* name;
    std::function<void(CommandHarness&)> break_history;
    std::string error_start;
  } cases[] = {
      {"writes refused",
       [](CommandHarness& h) {
         h.state().store.lock()->set_on_open(
             [](sqlite3* db) { sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr); });
       },
       "database error: attempt to write a readonly database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    const std::string root = h.dir() / "r";
    write_file(root + "/a/f", 5000);
    const json saved = scan_answer(h, root);
    EXPECT_EQ(saved["historyError"], nullptr);
    EXPECT_EQ(scans_of(h, root).size(), 1u);

    c.break_history(h);
    const json unsaved = scan_answer(h, root);
    ASSERT_TRUE(unsaved["historyError"].is_string()) << unsaved;
    EXPECT_TRUE(unsaved["historyError"].get<std::string>().starts_with(c.error_start)) << unsaved["historyError"];
    EXPECT_EQ(unsaved["totalBytes"], saved["totalBytes"]);  // the scan itself is loaded
    EXPECT_EQ(h.ok("get_summary")["totalBytes"], saved["totalBytes"]);
    const auto log = h.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "could not save scan history: " + unsaved["historyError"].get<std::string>());
  }
}

// Rows another program wrote with a time that is text or a real are shown nowhere: they take no
// place among a folder's 20, and a new scan never prunes the scans that are shown for them.
TEST(History, RowsNoReaderCanShowTakeNoPlaceAmongAFoldersScans) {
  // Text and reals that the column's integer affinity cannot turn into integers.
  for (const std::string started_at : {"'2099-01-01 10:00'", "4102444800.5"}) {
    SCOPED_TRACE(started_at);
    CommandHarness h;
    write_file(h.dir() / "r/a/f", 5000);
    const std::string root = std::filesystem::canonical(h.dir() / "r");
    scan(h, root);
    scan(h, root);
    insert_scans(h.dir() / "halvex.db", root, 20, started_at);
    ASSERT_EQ(scans_of(h, root).size(), 2u);

    scan(h, root);
    EXPECT_EQ(scans_of(h, root).size(), 3u);
    EXPECT_EQ(RawDb(h.dir() / "halvex.db").count("SELECT count(*) FROM scans"), 23);
  }
}

// The clock went back: the folder's 20 newest rows lie an hour ahead. The scan just saved stays,
// and takes one of the 20 places.
TEST(History, AScanSavedAfterTheClockWentBackIsKept) {
  CommandHarness h;
  write_file(h.dir() / "r/a/f", 5000);
  const std::string root = std::filesystem::canonical(h.dir() / "r");
  const auto later = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(1))
                         .count();
  insert_scans(h.dir() / "halvex.db", root, 20, std::to_string(later));

  scan(h, root);
  const auto kept = scans_of(h, root);
  ASSERT_EQ(kept.size(), 20u);
  EXPECT_LT(kept.back()["startedAt"], later);  // the new one, oldest by its time
  EXPECT_EQ(kept.back()["totalBytes"], h.ok("get_summary")["totalBytes"]);
}

// A folder that could be entered but not listed gives a scan of no sizes at all: it is loaded,
// says the folder could not be read, and is not kept (a later, readable scan is not "grown").
TEST(History, AScanOfAFolderThatCouldNotBeReadIsNotSaved) {
  TempDir dir;
  const std::string root = dir / "sealed";
  write_file(root + "/a/f", 5000);
  ASSERT_EQ(::chmod(root.c_str(), 0311), 0);
  hand_to_unprivileged(dir.path());
  const int rc = run_unprivileged([&] {
    CommandHarness h;
    const json answer = scan_answer(h, root);
    EXPECT_EQ(answer["unreadableDirs"], 1);
    EXPECT_EQ(answer["historyError"], nullptr);
    EXPECT_EQ(h.ok("list_scans"), json::array());
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
}

// A history file made in UTF-16 (SQLite reads it transparently): marks, roots and folder names
// are read as the UTF-8 they stand for, so a mark reaches its folder and a Critical folder is
// kept by a Safe delete.
TEST(History, AUtf16FileKeepsEveryMarkOnItsFolder) {
  std::string db_path;
  CommandHarness h([&](const std::string& db) {
    db_path = db;
    RawDb raw(db);
    raw.exec("PRAGMA encoding = 'UTF-16le'");
    raw.exec("CREATE TABLE made_in_utf16(x)");
  });
  ASSERT_EQ(RawDb(db_path).column("PRAGMA encoding"), std::vector<std::string>{"UTF-16le"});
  write_file(h.dir() / "proj/node_modules/ä/f", 2 * 1024 * 1024);
  write_file(h.dir() / "proj/cache/f", 100);
  const std::string root = std::filesystem::canonical(h.dir() / "proj");
  {  // another Halvex marked this one before
    RawDb raw(db_path);
    raw.exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, 2)", {path_key(root + "/cache"), root + "/cache"});
  }

  scan(h, root);
  const uint32_t modules = child_id(h, 0, "node_modules");
  EXPECT_EQ(h.ok("get_node", {{"id", child_id(h, 0, "cache")}})["mark"], "critical");
  h.ok("set_mark", {{"id", modules}, {"rating", "critical"}});
  EXPECT_EQ(h.ok("get_node", {{"id", modules}})["mark"], "critical");

  const json outcome = h.ok("delete_safe", {{"ids", {modules}}, {"onProgress", channel(9)}});
  EXPECT_EQ(outcome["report"]["foldersDeleted"], 0);
  EXPECT_TRUE(path_exists(root + "/node_modules/ä/f"));

  scan(h, root);
  const auto saved = scans_of(h, root);
  ASSERT_EQ(saved.size(), 2u);
  const json compared = h.ok("compare_scans", {{"a", saved[0]["id"]}, {"b", saved[1]["id"]}});
  EXPECT_EQ(compared["changes"], json::array());
  EXPECT_EQ(RawDb(db_path).column("SELECT DISTINCT rel_path FROM scan_entries ORDER BY rel_path"),
            (std::vector<std::string>{"", "node_modules", "node_modules/ä"}));
}

// Another Halvex put its own history file in place, where the folder is marked Critical. The
// store follows it: no delete reaches the folder.
TEST(History, DeletesAfterTheFileWasReplacedRateWithItsMarks) {
  CommandHarness h;
  write_file(h.dir() / "proj/node_modules/pkg/f", 100);
  write_text(h.dir() / "proj/node_modules/pkg/copy1", "same bytes");
  write_text(h.dir() / "proj/node_modules/pkg/copy2", "same bytes");
  const std::string root = std::filesystem::canonical(h.dir() / "proj");
  scan(h, root);
  const uint32_t modules = child_id(h, 0, "node_modules");
  const json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", channel(3)}});
  ASSERT_EQ(found["groups"].size(), 1u);
  replace_history_file(h, {{root + "/node_modules", 2}, {root + "/node_modules/pkg", 2}});

  h.call("delete_safe", {{"ids", {modules}}, {"onProgress", channel(9)}});
  const uint32_t pkg = child_id(h, modules, "pkg");
  h.call("delete_file", {{"id", pkg}, {"name", "f"}, {"confirm", nullptr}});
  h.call("delete_dupes", {{"selections", {{0, 1}}}, {"resultId", found["resultId"]}});
  for (const char* name : {"f", "copy1", "copy2"}) EXPECT_TRUE(path_exists(root + "/node_modules/pkg/" + name)) << name;
}

// The user copies a backup over the history file while Halvex runs (the same file, its bytes
// replaced); in the backup node_modules is marked Critical among 51 marks. Halvex reads the
// backup afresh: node_modules is never reached, and a new scan is rated with its marks.
TEST(History, DeletesAfterABackupWasCopiedOverTheFileNeverReachWhatItMarksCritical) {
  CommandHarness h;
  write_file(h.dir() / "proj/node_modules/pkg/f", 100);
  write_file(h.dir() / "proj/src/main.c", 100);
  const std::string root = std::filesystem::canonical(h.dir() / "proj");
  scan(h, root);
  const uint32_t modules = child_id(h, 0, "node_modules");
  // Marks of this run, whose pages SQLite has read and kept.
  h.ok("set_mark", {{"id", modules}, {"rating", "safe"}});
  h.ok("set_mark", {{"id", child_id(h, 0, "src")}, {"rating", "warning"}});
  std::vector<std::pair<std::string, int>> backup{{root + "/node_modules", 2}};
  for (int i = 0; i < 50; ++i) backup.emplace_back(root + "/old-" + std::to_string(i), 1);
  make_history_backup(h.dir() / "backup.db", backup);

  copy_in_place(h.dir() / "backup.db", h.dir() / "halvex.db");

  h.call("delete_safe", {{"ids", {modules}}, {"onProgress", channel(9)}});
  const uint32_t pkg = child_id(h, modules, "pkg");
  h.call("delete_file", {{"id", pkg}, {"name", "f"}, {"confirm", nullptr}});
  EXPECT_TRUE(path_exists(root + "/node_modules/pkg/f"));
  const Answer rescan = h.call("start_scan", {{"root", root}, {"onProgress", channel(10)}});
  ASSERT_TRUE(rescan.ok) << rescan.text;
  EXPECT_EQ(h.ok("get_node", {{"id", child_id(h, 0, "node_modules")}})["rating"], "critical");
  EXPECT_EQ(RawDb(h.dir() / "halvex.db").count("SELECT count(*) FROM marks"), 51) << "the backup is kept whole";
}

// A history that was read-only when Halvex started: the scan says it was not saved. Once the
// user makes the file writable, as the answer advises, the next scan is saved, and the loaded
// scan is never lost meanwhile.
TEST(History, AReadOnlyHistoryMadeWritableSavesTheNextScan) {
  const int status = run_unprivileged([] {
    CommandHarness h([](const std::string& db) {
      ASSERT_TRUE(open_database(db).ok());
      ::chmod(db.c_str(), 0444);
    });
    const std::string db = h.dir() / "halvex.db";
    const std::string root = h.dir() / "r";
    write_file(root + "/a/f", 5000);
    const json unsaved = scan_answer(h, root);
    if (!unsaved["historyError"].is_string()) return 1;
    ::chmod(db.c_str(), 0644);
    const json saved = scan_answer(h, root);
    if (!saved["historyError"].is_null()) return 2;
    if (h.ok("get_summary")["totalBytes"] != unsaved["totalBytes"]) return 3;
    return scans_of(h, root).size() == 1u ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

// While another program reads the history, a mark waits a moment for it to empty the log. The
// folder view never waits behind that: the loaded scan stays readable all along.
TEST(History, TheFolderViewNeverWaitsBehindAMark) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  write_file(root + "/a/f", 5000);
  scan(h, root);
  int waits = 0;
  int readable = 0;
  h.state().store.lock()->set_lock_wait([&] {
    ++waits;
    if (h.state().scan.try_read()) ++readable;
  });
  RawDb reader(h.dir() / "halvex.db");
  reader.exec("BEGIN");
  ASSERT_EQ(reader.count("SELECT count(*) FROM marks"), 0);
  h.ok("set_mark", {{"id", child_id(h, 0, "a")}, {"rating", "critical"}});
  reader.exec("COMMIT");
  ASSERT_GT(waits, 0) << "the mark waited for the reader";
  EXPECT_EQ(readable, waits);
  EXPECT_EQ(h.ok("get_node", {{"id", child_id(h, 0, "a")}})["rating"], "critical");
}

// A history that cannot be read when a scan ends (moved away, or a file that is not a database
// in its place) loses no scan: it shows, rated by the rules alone, and its answer says that the
// marks could not be read and the scan was not saved. Nothing is made or written at the path,
// and a delete deletes nothing while the marks cannot be read.
TEST(History, AScanWhileTheHistoryCannotBeReadStillShowsAndSaysWhy) {
  const struct {
    const char* name;
    std::function<void(const std::string& db)> break_history;
    std::string error;
  } cases[] = {
      {"moved away", [](const std::string& db) { std::filesystem::rename(db, db + ".moved"); },
       "database error: the history file is no longer at "},
      {"not a database",
       [](const std::string& db) {
         std::filesystem::rename(db, db + ".moved");
         write_text(db, std::string(8192, 'x'));
       },
       "database error: file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    const std::string db = h.dir() / "halvex.db";
    write_file(h.dir() / "proj/node_modules/f", 5000);
    const std::string root = std::filesystem::canonical(h.dir() / "proj");
    scan(h, root);
    h.ok("set_mark", {{"id", child_id(h, 0, "node_modules")}, {"rating", "critical"}});
    c.break_history(db);
    const std::string before = std::filesystem::exists(db) ? std::string(8192, 'x') : "";

    const json answer = scan_answer(h, root);
    ASSERT_TRUE(answer["historyError"].is_string()) << answer;
    const std::string error = answer["historyError"];
    EXPECT_TRUE(error.starts_with(std::string(commands::kMarksUnreadMessage) + c.error)) << error;
    EXPECT_EQ(h.ok("get_summary")["totalBytes"], answer["totalBytes"]) << "the scan is loaded";
    const uint32_t modules = child_id(h, 0, "node_modules");
    EXPECT_EQ(h.ok("get_node", {{"id", modules}})["rating"], "safe") << "rated by the rules alone";

    const Answer refused = h.call("delete_safe", {{"ids", {modules}}, {"onProgress", channel(9)}});
    EXPECT_FALSE(refused.ok) << refused.text;
    EXPECT_TRUE(path_exists(root + "/node_modules/f"));
    if (before.empty()) {
      EXPECT_FALSE(std::filesystem::exists(db)) << "no history is made anew";
    } else {
      std::ifstream in(db, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
  }
}

// A sqlite3 shell holds a read of the history while the user marks node_modules Safe; a sync
// tool then renames a backup over the file, in which node_modules is Critical. The next Safe
// delete keeps node_modules; once the shell has ended, later marks go into the backup, which is
// the history from then on.
TEST(History, ABackupRenamedOverWhileAReaderHoldsTheHistoryIsWhatDeletesAndMarksUse) {
  CommandHarness h;
  const std::string db = h.dir() / "halvex.db";
  write_file(h.dir() / "proj/node_modules/pkg/f", 100);
  write_file(h.dir() / "proj/src/main.c", 100);
  const std::string root = std::filesystem::canonical(h.dir() / "proj");
  scan(h, root);
  const uint32_t modules = child_id(h, 0, "node_modules");
  ChildProcess shell = reader_holding_a_read(db);
  ASSERT_EQ(shell.hear(), 'r');
  h.ok("set_mark", {{"id", modules}, {"rating", "safe"}});
  make_history_backup(h.dir() / "backup.db", {{root + "/node_modules", 2}});
  std::filesystem::rename(h.dir() / "backup.db", db);

  EXPECT_EQ(h.failure("delete_safe", {{"ids", {modules}}, {"onProgress", channel(9)}}),
            "database error: " + std::string(kHistoryChangedWithOursWaiting));
  EXPECT_TRUE(path_exists(root + "/node_modules/pkg/f"));

  shell.say('g');
  ASSERT_EQ(shell.wait(), 0);
  const json outcome = h.ok("delete_safe", {{"ids", {modules}}, {"onProgress", channel(10)}});
  EXPECT_EQ(outcome["report"]["filesDeleted"], 0);
  EXPECT_TRUE(path_exists(root + "/node_modules/pkg/f"));
  h.ok("set_mark", {{"id", child_id(h, 0, "src")}, {"rating", "warning"}});
  EXPECT_EQ(h.ok("get_node", {{"id", modules}})["mark"], "critical");
  RawDb file(db);
  EXPECT_EQ(file.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(file.column("SELECT path || ' ' || rating FROM marks ORDER BY rowid"),
            (std::vector<std::string>{root + "/node_modules 2", root + "/src 1"}));
}
