// A history file an earlier version left behind, opened as the program would: read-only,
// locked by another program while it starts, or holding a cell no version writes. A mark
// reaches only the folder whose exact path it was set on, scans of two folders are never
// compared or pruned together, and a row that cannot be read is skipped, not fatal.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "command_harness.h"
#include "core/path_key.h"
#include "support/raw_db.h"
#include "support/unprivileged.h"

using namespace halvex;
using namespace halvex::test;

namespace {

std::string folder_of(const std::string& db_path) { return std::filesystem::path(db_path).parent_path().string(); }

// The rows of an earlier version, which keyed paths folded by case: a Safe mark set on
// t/Build, `build_scans` saved scans of t/Build and one of t/BUILD, all under the key of
// t/build. The folders themselves: t/Build holds a, t/build holds b.
void lay_earlier_file(const std::string& db_path, const std::string& t, int build_scans) {
  ASSERT_TRUE(open_database(db_path).ok());  // the tables, as every version made them
  RawDb raw(db_path);
  raw.exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, 0)", {t + "/build", t + "/Build"});
  const std::string insert_scan =
      "INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, warning_bytes, "
      "critical_bytes) VALUES(?1, ?2, ?3, 4096, 1, 0, 4096, 0)";
  for (int i = 0; i < build_scans; ++i) raw.exec(insert_scan, {t + "/Build", t + "/build", std::to_string(10 + i)});
  raw.exec(insert_scan, {t + "/BUILD", t + "/build", "5"});
  write_text(t + "/Build/a", "a");
  write_text(t + "/build/b", "b");
}

json node(CommandHarness& h, uint32_t id) { return h.ok("get_node", {{"id", id}}); }

// Scans t: the mark shows on t/Build alone, and a Safe delete of t/build deletes nothing.
void expect_mark_on_its_own_folder(CommandHarness& h, const std::string& t) {
  scan(h, t);
  const uint32_t upper = child_id(h, 0, "Build");
  const uint32_t lower = child_id(h, 0, "build");
  EXPECT_EQ(node(h, upper)["mark"], "safe");
  EXPECT_EQ(node(h, upper)["ratingSource"], (json{{"kind", "userMark"}}));
  EXPECT_EQ(node(h, lower)["mark"], nullptr);
  EXPECT_EQ(node(h, lower)["rating"], "warning");

  json outcome = h.ok("delete_safe", {{"ids", {lower}}, {"onProgress", "__CHANNEL__:9"}});
  EXPECT_EQ(outcome["report"]["foldersDeleted"], 0);
  EXPECT_EQ(outcome["report"]["filesDeleted"], 0);
  EXPECT_TRUE(path_exists(t + "/build/b"));
}

// The ids of the saved scans of `root`, newest first.
std::vector<int64_t> scans_of(CommandHarness& h, const std::string& root) {
  std::vector<int64_t> ids;
  for (const auto& record : h.ok("list_scans"))
    if (record["root"] == root) ids.push_back(record["id"]);
  return ids;
}

// The scans of t/Build and t/BUILD, stored under one key, are of two folders.
void expect_history_kept_apart(CommandHarness& h, const std::string& t) {
  const auto upper = scans_of(h, t + "/Build");
  const auto shouting = scans_of(h, t + "/BUILD");
  ASSERT_GE(upper.size(), 2u);
  ASSERT_EQ(shouting.size(), 1u);
  EXPECT_EQ(h.call("compare_scans", {{"a", upper[0]}, {"b", shouting[0]}}).text, "null");
  EXPECT_EQ(h.ok("compare_scans", {{"a", upper[0]}, {"b", upper[1]}})["older"]["id"], upper[1]);
}

// What the store told the log.
std::vector<std::string> store_notes(CommandHarness& h) {
  std::vector<std::string> notes;
  for (const LogRecord& record : h.log()) {
    if (record.target != "halvex_lib::store") continue;
    EXPECT_EQ(record.level, commands::LogLevel::warn);
    notes.push_back(record.message);
  }
  return notes;
}

// The one note of keys the open could not rewrite, for the reason given.
std::vector<std::string> keys_left_note(const std::string& reason) {
  return {"the marks and saved scans of an earlier version keep their old keys for now (database error: " + reason +
          "); each is matched by its stored path, and the keys are rewritten before the history next changes"};
}

}  // namespace

TEST(EarlierDatabase, AReadOnlyFileKeepsEachMarkAndScanOnItsOwnFolder) {
  // The whole program runs as an unprivileged user, for whom the file's permissions hold.
  const int status = run_unprivileged([] {
    std::string t;
    CommandHarness h([&](const std::string& db_path) {
      t = folder_of(db_path) + "/t";
      lay_earlier_file(db_path, t, 2);
      std::filesystem::permissions(db_path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    });
    expect_history_kept_apart(h, t);
    expect_mark_on_its_own_folder(h, t);

    // Nothing can be written, and the answers say so.
    EXPECT_EQ(scans_of(h, t).size(), 0u);
    EXPECT_EQ(h.failure("set_mark", {{"id", child_id(h, 0, "build")}, {"rating", "safe"}}),
              "database error: attempt to write a readonly database");
    EXPECT_EQ(node(h, child_id(h, 0, "build"))["mark"], nullptr);
    EXPECT_EQ(store_notes(h), keys_left_note("attempt to write a readonly database"));
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(EarlierDatabase, AFileLockedWhileTheProgramStartsIsReKeyedBeforeItsFirstWrite) {
  std::string t, db;
  std::optional<RawDb> other;
  CommandHarness h([&](const std::string& db_path) {
    db = db_path;
    t = folder_of(db_path) + "/t";
    lay_earlier_file(db_path, t, SCAN_HISTORY_KEEP);
    // Another program holds the write lock through the whole open (which waits it out).
    other.emplace(db_path);
    other->exec("BEGIN IMMEDIATE");
  });
  other->exec("ROLLBACK");
  other.reset();

  expect_history_kept_apart(h, t);  // read before anything was written
  expect_mark_on_its_own_folder(h, t);

  // A scan of t/build is saved beside the 20 of t/Build and prunes none of them.
  scan(h, t + "/build");
  EXPECT_EQ(scans_of(h, t + "/Build").size(), static_cast<size_t>(SCAN_HISTORY_KEEP));
  EXPECT_EQ(scans_of(h, t + "/build").size(), 1u);
  expect_history_kept_apart(h, t);

  // Clearing the mark of t/Build leaves no row that a later start could bring back.
  scan(h, t);
  h.ok("set_mark", {{"id", child_id(h, 0, "Build")}, {"rating", nullptr}});
  EXPECT_EQ(node(h, child_id(h, 0, "Build"))["mark"], nullptr);
  EXPECT_EQ(RawDb(db).count("SELECT count(*) FROM marks"), 0);
  EXPECT_EQ(store_notes(h), keys_left_note("database is locked"));
}

TEST(EarlierDatabase, AMarkThatCannotBeReadIsSkippedAndLoggedOnceAndEveryCommandGoesOn) {
  CommandHarness h;
  const std::string root = h.dir() / "d";
  write_text(root + "/keep/one.txt", "same content");
  write_text(root + "/odd/two.txt", "same content");
  scan(h, root);
  h.ok("set_mark", {{"id", child_id(h, 0, "keep")}, {"rating", "critical"}});
  h.ok("set_mark", {{"id", child_id(h, 0, "odd")}, {"rating", "safe"}});
  RawDb(h.dir() / "halvex.db").exec("UPDATE marks SET rating = 'zz' WHERE path = ?1", {root + "/odd"});

  scan(h, root);
  EXPECT_EQ(node(h, child_id(h, 0, "keep"))["mark"], "critical");
  EXPECT_EQ(node(h, child_id(h, 0, "odd"))["mark"], nullptr);
  json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:3"}});
  ASSERT_EQ(found["groups"].size(), 1u);
  for (const auto& file : found["groups"][0]["files"])
    EXPECT_EQ(file["rating"], file["path"] == root + "/keep/one.txt" ? "critical" : "warning") << file;
  h.ok("set_mark", {{"id", child_id(h, 0, "keep")}, {"rating", "warning"}});
  EXPECT_EQ(node(h, child_id(h, 0, "keep"))["mark"], "warning");
  // Marking the folder again replaces the row that could not be read.
  h.ok("set_mark", {{"id", child_id(h, 0, "odd")}, {"rating", "safe"}});
  EXPECT_EQ(node(h, child_id(h, 0, "odd"))["mark"], "safe");

  // Read three times while the cell was there, told once.
  EXPECT_EQ(store_notes(h), std::vector<std::string>{"a stored mark is ignored (row 2, " + root +
                                                     "/odd): column 2 (rating) holds text, expected integer"});
}

// Two rows name t/node_modules (the older key kept a trailing "/"): the older one marks it
// Critical, the newer one holds a rating no version writes. Whether the open rewrites the
// keys (a writable file) or cannot (another program's lock), the row that cannot be read
// decides nothing: the folder, Safe by rule, stays Critical, a Safe delete leaves it, and
// the Critical row stays on disk through every rewrite.
TEST(EarlierDatabase, ARowThatCannotBeReadNeverUndoesAnOlderMark) {
  for (const bool locked_while_starting : {false, true}) {
    SCOPED_TRACE(locked_while_starting ? "locked while the program starts" : "writable");
    std::string t, db;
    std::optional<RawDb> other;
    CommandHarness h([&](const std::string& db_path) {
      db = db_path;
      t = folder_of(db_path) + "/t";
      write_text(t + "/node_modules/keep.js", "precious");
      write_text(t + "/other/x", "x");
      ASSERT_TRUE(open_database(db_path).ok());
      RawDb raw(db_path);
      raw.exec("INSERT INTO marks(rowid, key, path, rating) VALUES(1, ?1, ?1, 2)", {t + "/node_modules"});
      raw.exec("INSERT INTO marks(rowid, key, path, rating) VALUES(2, ?1, ?1, 'zz')", {t + "/node_modules/"});
      if (locked_while_starting) {
        other.emplace(db_path);
        other->exec("BEGIN IMMEDIATE");
      }
    });
    if (other) other->exec("ROLLBACK");
    other.reset();

    scan(h, t);
    const uint32_t modules = child_id(h, 0, "node_modules");
    EXPECT_EQ(node(h, modules)["mark"], "critical");
    json outcome = h.ok("delete_safe", {{"ids", {modules}}, {"onProgress", "__CHANNEL__:9"}});
    EXPECT_EQ(outcome["report"]["filesDeleted"], 0);
    EXPECT_TRUE(path_exists(t + "/node_modules/keep.js"));

    h.ok("set_mark", {{"id", child_id(h, 0, "other")}, {"rating", "safe"}});  // any key left stale is rewritten
    EXPECT_EQ(node(h, modules)["mark"], "critical");
    EXPECT_EQ(RawDb(db).count("SELECT count(*) FROM marks WHERE rating = 2 AND path = '" + t + "/node_modules'"), 1);
    EXPECT_EQ(store_notes(h), std::vector<std::string>{"a stored mark is ignored (row 2, " + t +
                                                       "/node_modules/): column 2 (rating) holds text, expected integer"});
  }
}

// Another program renames its own history file over the history file while the program runs.
// The program opens it again and goes on with it: nothing of the old file reaches it, its own
// rows stay whole, and what is written next lands in it.
TEST(EarlierDatabase, AFileRenamedOverWhileTheProgramRunsIsFollowedWhole) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  write_text(root + "/x/a", "a");
  scan(h, root);
  const std::string db = h.dir() / "halvex.db";
  const std::string fresh = h.dir() / "fresh.db";
  {
    RawDb replacing(fresh);  // its own table first, so that its pages lie elsewhere than ours
    replacing.exec("CREATE TABLE notes(body TEXT)");
    for (int i = 0; i < 50; ++i) replacing.exec("INSERT INTO notes VALUES(?1)", {std::string(500, 'n')});
  }
  ASSERT_TRUE(open_database(fresh).ok());
  std::filesystem::rename(fresh, db);

  h.ok("set_mark", {{"id", child_id(h, 0, "x")}, {"rating", "critical"}});
  EXPECT_EQ(h.ok("list_scans").size(), 0u);
  scan(h, root);

  RawDb replaced(db);
  EXPECT_EQ(replaced.count("SELECT count(*) FROM notes"), 50);
  EXPECT_EQ(replaced.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(replaced.count("SELECT count(*) FROM scans"), 1);
  EXPECT_EQ(replaced.count("SELECT count(*) FROM marks"), 1);
}

// Another program (an earlier Halvex, or a hand edit) writes mark rows after this one opened the
// file, under keys their paths do not make: a NULL key, or the folded key of another folder.
// Clearing a mark clears it, and marking one folder never takes another folder's mark.
TEST(EarlierDatabase, AMarkRowWrittenSinceTheOpenUnderAnotherKeyIsClearedAndNeverTakenOver) {
  struct Case {
    const char* name;
    std::optional<std::string> key;  // below the folder t; none for NULL
  };
  for (const Case& c : {Case{"a NULL key", std::nullopt}, Case{"a folded key", "CACHE"}}) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    const std::string t = h.dir() / "t";
    write_text(t + "/cache/keep.bin", "precious");
    scan(h, t);
    const uint32_t cache = child_id(h, 0, "cache");
    RawDb raw(h.dir() / "halvex.db");
    if (c.key)
      raw.exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, 0)", {t + "/" + *c.key, t + "/cache"});
    else
      raw.exec("INSERT INTO marks(key, path, rating) VALUES(NULL, ?1, 0)", {t + "/cache"});
    h.ok("set_mark", {{"id", cache}, {"rating", "warning"}});
    h.ok("set_mark", {{"id", cache}, {"rating", nullptr}});
    EXPECT_EQ(node(h, cache)["mark"], nullptr);
    EXPECT_EQ(raw.count("SELECT count(*) FROM marks"), 0);
    const json outcome = h.ok("delete_safe", {{"ids", {cache}}, {"onProgress", "__CHANNEL__:9"}});
    EXPECT_TRUE(path_exists(t + "/cache/keep.bin")) << outcome["report"];
  }
  SCOPED_TRACE("another folder's key");
  CommandHarness h;
  const std::string t = h.dir() / "t";
  write_text(t + "/Build/a", "a");
  write_text(t + "/build/b", "b");
  scan(h, t);
  RawDb(h.dir() / "halvex.db").exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, 2)", {t + "/build", t + "/Build"});
  h.ok("set_mark", {{"id", child_id(h, 0, "build")}, {"rating", "safe"}});
  EXPECT_EQ(node(h, child_id(h, 0, "Build"))["mark"], "critical");
  EXPECT_EQ(node(h, child_id(h, 0, "build"))["mark"], "safe");
}

namespace {

// Another program's attempt to write a mark, made the moment a write of ours starts its mark
// statement (caught through SQLite's statement trace on our connection).
struct WriteAttempt {
  std::string db_path;
  std::string key;
  std::string path;
  std::optional<int> code;  // SQLite's answer to the attempt, once made
};

int attempt_at_our_mark_write(unsigned, void* context, void*, void* sql) {
  auto* attempt = static_cast<WriteAttempt*>(context);
  if (attempt->code || !std::string_view(static_cast<const char*>(sql)).starts_with("INSERT OR REPLACE INTO marks"))
    return 0;
  RawDb other(attempt->db_path);
  sqlite3_busy_timeout(other.handle(), 0);  // asks once: the answer is the one of this moment
  char* insert = sqlite3_mprintf("INSERT INTO marks(key, path, rating) VALUES(%Q, %Q, 2)", attempt->key.c_str(),
                                 attempt->path.c_str());
  attempt->code = sqlite3_exec(other.handle(), insert, nullptr, nullptr, nullptr);
  sqlite3_free(insert);
  return 0;
}

}  // namespace

// An earlier version, whose key for t/keepme is this version's key for t/other, writes a mark
// while set_mark marks t/other. The keys are made right and the mark is written under one hold
// of the write lock, so that row cannot slip in between to be replaced in silence: it is refused.
TEST(EarlierDatabase, NoOtherWriteFallsBetweenTheKeyRewriteAndAMarkWrite) {
  CommandHarness h;
  const std::string t = h.dir() / "t";
  write_text(t + "/other/a", "a");
  write_text(t + "/keepme/b", "b");
  scan(h, t);
  WriteAttempt attempt{h.dir() / "halvex.db", path_key(t + "/other"), t + "/keepme", std::nullopt};
  h.state().store.lock()->set_on_open(
      [&](sqlite3* ours) { sqlite3_trace_v2(ours, SQLITE_TRACE_STMT, attempt_at_our_mark_write, &attempt); });
  h.ok("set_mark", {{"id", child_id(h, 0, "other")}, {"rating", "warning"}});
  h.state().store.lock()->set_on_open({});
  ASSERT_TRUE(attempt.code.has_value());
  EXPECT_EQ(*attempt.code, SQLITE_BUSY);
  EXPECT_EQ(node(h, child_id(h, 0, "other"))["mark"], "warning");
  EXPECT_EQ(node(h, child_id(h, 0, "keepme"))["mark"], nullptr);
}
