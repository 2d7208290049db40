/*
 * These tests check how the store opens its history file: a fresh file gets the exact schema, each
 * connection switches on foreign keys, bad paths and non-database files fail with a "database
 * error" text, and stale keys are rewritten by their stored path on open. Helpers build the
 * inputs: read_all for byte-for-byte checks, asked_on_each_use to run a query on every connection
 * the store opens, memory_connection for the statement cache, and old_file with write_old_rows for
 * files holding stale keys. A second handle (RawDb, raw sqlite3 or an unprivileged child) reaches
 * states the store never makes itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "store_fixture.h"
#include "support/unprivileged.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// Binary mode keeps every byte, so a comparison with the written content shows whether a failed
// open touched the file at all.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// What `sql` answers on every connection the store opens, each answer once.
std::vector<std::string> asked_on_each_use(Store& store, const char* sql, const std::function<void()>& uses) {
  std::vector<std::string> answers;
  // The hook runs on each connection as it opens, so answers gets one entry per connection; a
  // query that yields no row adds nothing.
  store.set_on_open([&](sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    if (sqlite3_step(stmt) == SQLITE_ROW) answers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  });
  uses();
  // The hook captures answers and sql by reference, so it must be cleared before they go out of
  // scope; a later open would otherwise write into a dead vector.
  store.set_on_open({});
  return answers;
}

// A connection of its own, for the statement cache.
sql::Connection memory_connection() {
  // Each ":memory:" connection gets a private database, so the cache tests touch no file and share
  // nothing.
  auto connection = sql::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(connection.ok());
  return std::move(connection).value();
}

}  // namespace

TEST(OpenDatabase, FreshFileGetsTheExactSchemaAllEmpty) {
  TempDir dir;
  Store store = open_store(dir / "halvex.db");
  ASSERT_TRUE(std::filesystem::exists(dir / "halvex.db"));

  RawDb raw(dir / "halvex.db");
  // ORDER BY rowid lists the objects in creation order and the LIKE filter drops SQLite's own
  // names, so this pins both the set and the order, with the index scans_root made right after its
  // table.
  EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
            (std::vector<std::string>{"marks", "scans", "scans_root", "scan_entries", "settings"}));
  // SQLite keeps each statement's text as written: this pins the column lines and indentation.
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name = 'scan_entries'")[0],
            "CREATE TABLE scan_entries (\n"
            "    scan_id INTEGER NOT NULL REFERENCES scans(id) ON DELETE CASCADE,\n"
            "    rel_path TEXT NOT NULL,\n"
            "    bytes INTEGER NOT NULL,\n"
            "    PRIMARY KEY (scan_id, rel_path)\n"
            ") WITHOUT ROWID");
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name = 'marks'")[0],
            "CREATE TABLE marks (\n"
            "    key TEXT PRIMARY KEY,\n"
            "    path TEXT NOT NULL,\n"
            "    rating INTEGER NOT NULL\n"
            ")");
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name = 'scans_root'")[0],
            "CREATE INDEX scans_root ON scans(root_key, started_at)");
  // Streaming the table name identifies which table was not empty when the check fails.
  for (const char* table : {"marks", "scans", "scan_entries", "settings"})
    EXPECT_EQ(raw.count(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

TEST(OpenDatabase, ReopeningKeepsRowsAndSwitchesOnWalAndForeignKeysEveryTime) {
  TempDir dir;
  {
    Store store = open_store(dir / "halvex.db");
    // journal_mode WAL is stored in the file itself, so a separate raw connection sees it;
    // foreign_keys lasts only for one connection, which is why it is asked through the open hook
    // instead.
    EXPECT_EQ(RawDb(dir / "halvex.db").column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    const auto foreign_keys = asked_on_each_use(store, "PRAGMA foreign_keys", [&] {
      ASSERT_TRUE(store_set_mark(store, "/data/cache", Rating::safe).ok());
      ASSERT_TRUE(save_scan(store, make_tree(folder("", 2 * MiB), "/data"), SCAN_HISTORY_KEEP).ok());
    });
    // Two uses give two answers: each call opens its own connection, and each one has foreign keys
    // on.
    EXPECT_EQ(foreign_keys, (std::vector<std::string>{"1", "1"})) << "one connection for each use";
  }
  Store store = open_store(dir / "halvex.db");
  EXPECT_EQ(RawDb(dir / "halvex.db").column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  // Deleting an id that does not exist still succeeds and still opens exactly one connection with
  // foreign keys on.
  EXPECT_EQ(asked_on_each_use(store, "PRAGMA foreign_keys", [&] { ASSERT_TRUE(store_delete_scan(store, 99).ok()); }),
            std::vector<std::string>{"1"});
  auto marks = load_marks(store);
  ASSERT_TRUE(marks.ok());
  // After the store is closed and reopened, the mark and the 2 MiB scan written before are still
  // there.
  EXPECT_EQ(*marks, (MarkMap{{"/data/cache", Rating::safe}}));
  auto scans = store_list_scans(store);
  ASSERT_TRUE(scans.ok());
  ASSERT_EQ(scans->size(), 1u);
  EXPECT_EQ((*scans)[0].total_bytes, 2 * MiB);
}

TEST(OpenDatabase, FileThatIsNotADatabaseFailsAndIsLeftAlone) {
  TempDir dir;
  const std::string content(8192, 'x');
  write_text(dir / "halvex.db", content);

  auto store = open_database(dir / "halvex.db");
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error().text(), "database error: file is not a database");
  // An unchanged file proves the failed open neither truncated nor rewrote it.
  EXPECT_EQ(read_all(dir / "halvex.db"), content);
}

TEST(OpenDatabase, UnusablePathsFailWithADatabaseError) {
  TempDir dir;
  make_dirs(dir / "folder");
  // Each path fails for a different reason, yet all must give the same error prefix.
  const std::string cases[] = {
      dir / "bad\xff.db",                      // not valid UTF-8
      dir / std::string("nul\0.db", 7),        // holds a NUL
      dir / "missing/halvex.db",               // parent folder does not exist
      dir / "folder",                          // a folder
  };
  for (const std::string& path : cases) {
    auto store = open_database(path);
    ASSERT_FALSE(store.ok()) << path;
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(store.error().text().rfind("database error: ", 0), 0u) << store.error().text();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bad\xff.db"));
  // Had the path with a NUL been cut at it, a file named nul would exist; its absence shows the
  // whole path was rejected.
  EXPECT_FALSE(std::filesystem::exists(dir / "nul"));
}

TEST(StatementCache, DropsTheLeastRecentlyUsedBeyondSixteen) {
  sql::Connection connection = memory_connection();
  sql::StatementCache cache(16);
  // Each use prepares a distinct text, steps it once and checks it yields n; the borrowed
  // statement goes back to the cache when it leaves the lambda.
  auto use = [&](int n) {
    auto statement = cache.take(connection.handle(), "SELECT " + std::to_string(n));
    ASSERT_TRUE(statement.ok());
    auto row = (*statement)->step();
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_EQ(*(*statement)->int_column(0), n);
  };
  // After 1 to 16 the cache is full, with 1 the oldest; using 1 again makes 2 the oldest, so 17
  // pushes out 2 and the size stays at 16.
  for (int n = 1; n <= 16; ++n) use(n);
  EXPECT_EQ(cache.size(), 16u);
  use(1);   // now the most recently used
  use(17);  // evicts 2, the least recently used
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_TRUE(cache.contains("SELECT 1"));
  EXPECT_FALSE(cache.contains("SELECT 2"));
  EXPECT_TRUE(cache.contains("SELECT 17"));
}

TEST(StatementCache, ABorrowedStatementComesBackResetAndUnbound) {
  sql::Connection connection = memory_connection();
  sql::StatementCache cache(16);
  const std::string sql = "SELECT ?1";
  {
    auto first = cache.take(connection.handle(), sql);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE((*first)->bind(1, int64_t{7}).ok());
    ASSERT_TRUE((*first)->step().ok());
    // The same text borrowed while the first is out gets a statement of its own.
    auto second = cache.take(connection.handle(), sql);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE((*second)->bind(1, int64_t{8}).ok());
    ASSERT_TRUE((*second)->step().ok());
    EXPECT_EQ(*(*first)->int_column(0), 7);
    EXPECT_EQ(*(*second)->int_column(0), 8);
  }
  // Once both borrows end, only one statement is kept for the text.
  EXPECT_EQ(cache.size(), 1u);
  auto again = cache.take(connection.handle(), sql);
  ASSERT_TRUE(again.ok());
  auto row = (*again)->step();
  ASSERT_TRUE(row.ok() && *row);
  // int_column fails on NULL, and ?1 reads as NULL only if the returned statement had its bindings
  // cleared.
  EXPECT_FALSE((*again)->int_column(0).ok()) << "an unbound parameter reads as NULL, not 7 or 8";
}

namespace {

// An earlier version's file: stale keys, written behind the store's back.
void write_old_rows(const std::string& path);

// A database file of the current schema holding an earlier version's rows; its path.
std::string old_file(const TempDir& dir) {
  // open_store's result is dropped at the end of its statement, so the store is closed before the
  // raw connection writes.
  const std::string path = dir / "halvex.db";
  open_store(path);
  write_old_rows(path);
  return path;
}

void write_old_rows(const std::string& path) {
  RawDb raw(path);
  // The key differs from its path only in case, so the open must rekey the row from '/t/Stale';
  // rating 1 loads as warning.
  raw.exec("INSERT INTO marks VALUES ('/t/stale', '/t/Stale', 1)");
  raw.exec("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, warning_bytes, "
           "critical_bytes) VALUES ('/t/Root', '/t/root', 1, 5, 1, 0, 0, 0)");
}

}  // namespace

TEST(OpenDatabase, OddCellsNeverLendAKeyAndTheRestIsKeyedByItsPath) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  {
    // An early file whose columns allowed empty cells.
    RawDb raw(path);
    // Unlike the current marks table, path here has no NOT NULL, so the rows below can hold NULL
    // or blob paths.
    raw.exec("CREATE TABLE marks (key TEXT PRIMARY KEY, path TEXT, rating INTEGER NOT NULL)");
    raw.exec("CREATE TABLE scans (id INTEGER PRIMARY KEY AUTOINCREMENT, root TEXT, root_key TEXT, "
             "started_at INTEGER NOT NULL, total_bytes INTEGER NOT NULL, total_files INTEGER NOT NULL, "
             "safe_bytes INTEGER NOT NULL, warning_bytes INTEGER NOT NULL, critical_bytes INTEGER NOT NULL)");
  }
  write_old_rows(path);
  {
    RawDb raw(path);
    raw.exec("INSERT INTO marks VALUES (CAST(X'2F62616400FF' AS TEXT), '/bad', 0), "
             "('/t/blobpath', X'2F74', 2), ('/t/nullpath', NULL, 2), (X'2F6B', '/k', 1), "
             "(CAST(X'2F742F6361FF' AS TEXT), CAST(X'2F742F6361FF' AS TEXT), 0)");
    // A stale key held by a newer row without a path: the mark set on /t/Way keeps it.
    raw.exec("INSERT INTO marks VALUES ('/t/way', '/t/Way', 0), ('/t/Way', NULL, 2)");
    // Two scans share one root cell, and a third has NULL for both root and root_key.
    raw.exec("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, warning_bytes, "
             "critical_bytes) VALUES (CAST(X'2F7863FF' AS TEXT), CAST(X'2F7863FF' AS TEXT), 2, 7, 1, 0, 0, 0), "
             "(CAST(X'2F7863FF' AS TEXT), CAST(X'2F7863FF' AS TEXT), 3, 9, 1, 0, 0, 0), "
             "(NULL, NULL, 4, 1, 1, 0, 0, 0)");
  }
  // The open rekeys every row and must still succeed with these cells present.
  auto opened = open_database(path);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  Store& store = *opened;

  auto marks = load_marks(store);
  ASSERT_TRUE(marks.ok()) << marks.error().text();
  // Rows with a NULL or blob path, /t/nullpath and /t/blobpath, are missing; ratings read 0 as
  // safe and 1 as warning.
  EXPECT_EQ(*marks, (MarkMap{{"/t/Stale", Rating::warning},
                             {"/bad", Rating::safe},  // a key that is not text is made from its path
                             {"/k", Rating::warning},  // so is a key stored as a blob
                             {"/t/ca\xff", Rating::safe},  // a path that is not valid UTF-8 keys its exact bytes
                             {"/t/Way", Rating::safe}}))
      << "a mark whose path is not text is no mark";
  // Marking such a folder again replaces the odd row.
  ASSERT_TRUE(store_set_mark(store, "/t/blobpath", Rating::safe).ok());
  EXPECT_EQ(load_marks(store)->at("/t/blobpath"), Rating::safe);
  // A count of one shows the odd row was replaced rather than joined by a second row under the
  // same key.
  EXPECT_EQ(RawDb(path).count("SELECT count(*) FROM marks WHERE key = '/t/blobpath'"), 1);

  auto scans = store_list_scans(store);
  ASSERT_TRUE(scans.ok()) << scans.error().text();
  // The indices used below show the list runs newest first: [0] is the scan with no root, started
  // at 4, and [1] and [2] are the pair started at 3 and 2.
  ASSERT_EQ(scans->size(), 4u);
  EXPECT_EQ((*scans)[1].root, "/xc\uFFFD") << "shown as text";
  auto compared = compare_saved_scans(store, (*scans)[1].id, (*scans)[2].id, 10);
  ASSERT_TRUE(compared.ok()) << compared.error().text();
  EXPECT_TRUE(compared->has_value()) << "two scans of the same folder still compare";
  // Comparing a scan with itself still succeeds, but yields no value because it has no root.
  auto with_null = compare_saved_scans(store, (*scans)[0].id, (*scans)[0].id, 10);
  ASSERT_TRUE(with_null.ok()) << with_null.error().text();
  EXPECT_FALSE(with_null->has_value()) << "a scan without a root is of no folder";
  ASSERT_TRUE(store_delete_scan(store, (*scans)[1].id).ok());
  ASSERT_TRUE(store_delete_scan(store, (*scans)[0].id).ok());
  EXPECT_EQ(store_list_scans(store)->size(), 2u);
  // The oldest scan survives the deletes, and its key is now '/t/Root', its stored root, rather
  // than the stale '/t/root'.
  EXPECT_EQ(RawDb(path).column("SELECT root_key FROM scans WHERE started_at = 1")[0], "/t/Root");
}

TEST(OpenDatabase, AReadOnlyOldFileIsReadByItsPathsAndLeftAsItIs) {
  TempDir dir;
  const std::string path = old_file(dir);
  // With only read bits set and the child run without privileges, the open can read but not write,
  // so the rekeying cannot be saved.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  hand_to_unprivileged(dir.path());
  const int status = run_unprivileged([&]() -> int {
    auto opened = open_database(path);
    if (!opened) return 10;
    std::vector<std::string> notes;
    // The note is already there right after set_log, so a note raised during the open reaches a
    // log that is set later.
    opened->set_log([&](std::string_view note) { notes.emplace_back(note); });
    EXPECT_EQ(notes, std::vector<std::string>{
                         "the marks and saved scans of an earlier version keep their old keys for now (database "
                         "error: attempt to write a readonly database); each is matched by its stored path, and "
                         "the keys are rewritten before the history next changes"});
    // The key is still the stale '/t/stale', but the mark is found by its stored path.
    EXPECT_EQ(*load_marks(*opened), (MarkMap{{"/t/Stale", Rating::warning}}));
    auto for_delete = load_marks_for_delete(*opened);  // the -wal cannot be emptied: no reason to distrust
    EXPECT_EQ(for_delete.ok() ? *for_delete : MarkMap{}, (MarkMap{{"/t/Stale", Rating::warning}}));
    auto scan = store_get_scan(*opened, 1);
    EXPECT_EQ(scan.ok() && *scan ? (*scan)->root_key : std::nullopt, "/t/Root");
    auto marked = store_set_mark(*opened, "/t/stale", Rating::safe);
    EXPECT_EQ(marked.ok() ? "" : marked.error().text(), "database error: attempt to write a readonly database");
    // Saving a scan fails too, but the note below stays at one.
    EXPECT_FALSE(save_scan(*opened, make_tree(folder("", 0), "/t/root"), SCAN_HISTORY_KEEP).ok());
    EXPECT_EQ(notes.size(), 1u) << "told once";
    // The child's expectations do not reach the parent, so it reports them through its exit
    // status.
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  // The stale key is still in the file, so the read-only open wrote nothing.
  EXPECT_EQ(RawDb(path).column("SELECT key FROM marks")[0], "/t/stale");
}

TEST(OpenDatabase, TheMigrationWaitsForAnotherWriterLikeEveryWrite) {
  TempDir dir;
  const std::string path = old_file(dir);
  // Another process holds the write lock; it lets go only once the open has asked for it
  // (the busy handler runs), so the open must wait rather than fail at once.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, so the open's rekeying cannot write until the
  // holder commits.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> asked{false};
  std::thread holder([&] {
    while (!asked.load()) std::this_thread::yield();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  bool waited = false;
  // The callback runs when the open has to wait for the lock; it sets asked, which frees the
  // holder to commit.
  auto opened = open_database(path, [&] {
    waited = true;
    asked = true;
  });
  // Had the open failed without waiting, the holder would spin forever and join would hang.
  asked = true;  // lets the holder go even when the open did not wait
  holder.join();
  sqlite3_close(other);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_TRUE(waited);
  // The mark loads under the key from its path, so the rewrite went through once the lock was
  // released.
  EXPECT_EQ(load_marks(*opened)->count("/t/Stale"), 1u) << "migrated after the wait";
}

// Another program moves the history file away while the store is open: nothing is written to
// the file it took away, no empty history takes its place, and each command says why.
TEST(OpenDatabase, AHistoryMovedAwayIsNeitherWrittenNorMadeAnew) {
  // failure turns any result into one string, its error text or "no error", so every use can be
  // checked against the same message.
  auto failure = [](const auto& result) { return result.ok() ? std::string("no error") : result.error().text(); };
  const struct {
    const char* what;
    std::function<std::string(Store&)> use;
  } uses[] = {
      {"setting a mark", [&](Store& s) { return failure(store_set_mark(s, "/data/new", Rating::safe)); }},
      {"clearing a mark", [&](Store& s) { return failure(store_set_mark(s, "/data/kept", std::nullopt)); }},
      {"saving a scan",
       [&](Store& s) { return failure(save_scan(s, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP)); }},
      {"deleting a scan", [&](Store& s) { return failure(store_delete_scan(s, 1)); }},
      {"reading the marks for a delete", [&](Store& s) { return failure(load_marks_for_delete(s)); }},
  };
  for (const auto& use : uses) {
    SCOPED_TRACE(use.what);
    // Each use gets its own directory and a new store, so one use's effects cannot reach the next.
    TempDir dir;
    const std::string path = dir / "halvex.db";
    Store store = open_store(path);
    ASSERT_TRUE(store_set_mark(store, "/data/kept", Rating::critical).ok());
    ASSERT_TRUE(save_scan(store, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok());
    // The file is moved while the store is still open, as another program would move it.
    std::filesystem::rename(path, dir / "moved.db");

    // Even the read for a delete fails, and each message names the path the history was opened
    // from.
    EXPECT_EQ(use.use(store), "database error: the history file is no longer at " + path);
    EXPECT_FALSE(std::filesystem::exists(path));
    RawDb moved(dir / "moved.db");
    EXPECT_EQ(moved.column("SELECT path FROM marks"), std::vector<std::string>{"/data/kept"});
    // The moved file still holds just the one mark and the one scan, so the failed use changed
    // nothing in it.
    EXPECT_EQ(moved.count("SELECT count(*) FROM scans"), 1);
  }
}

// A history opened while its file was read-only leaves its log and the log's index behind, made
// with the file's permissions. Once the file is writable again, so is the history.
TEST(OpenDatabase, AHistoryOnceOpenedReadOnlyIsWritableOnceItsFileIs) {
  // The child runs without privileges so that mode 0444 really blocks writes; each return code
  // names the step that failed.
  const int status = run_unprivileged([] {
    TempDir dir;
    const std::string path = dir / "halvex.db";
    if (!open_database(path).ok()) return 1;
    ::chmod(path.c_str(), 0444);
    {
      auto read_only = open_database(path);
      // The read-only open must still read marks while refusing the write below.
      if (!read_only.ok() || !load_marks(*read_only).ok()) return 2;
      if (store_set_mark(*read_only, "/data/a", Rating::safe).ok()) return 3;
    }
    ::chmod(path.c_str(), 0644);
    // Reopening after chmod 0644 must be able to write even though the read-only session left its
    // log files behind.
    auto writable = open_database(path);
    if (!writable.ok()) return 4;
    if (!store_set_mark(*writable, "/data/a", Rating::safe).ok()) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
}
