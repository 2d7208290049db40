#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store_fixture.h"

using namespace halvex;
using namespace halvex::test;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string pragma(Store& store, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(store.handle(), sql, -1, &stmt, nullptr), SQLITE_OK);
  std::string value;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace

TEST(OpenDatabase, FreshFileGetsTheExactSchemaAllEmpty) {
  TempDir dir;
  Store store = open_store(dir / "halvex.db");
  ASSERT_TRUE(std::filesystem::exists(dir / "halvex.db"));

  RawDb raw(dir / "halvex.db");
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
  for (const char* table : {"marks", "scans", "scan_entries", "settings"})
    EXPECT_EQ(raw.count(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

TEST(OpenDatabase, ReopeningKeepsRowsAndSwitchesOnWalAndForeignKeysEveryTime) {
  TempDir dir;
  {
    Store store = open_store(dir / "halvex.db");
    EXPECT_EQ(pragma(store, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma(store, "PRAGMA foreign_keys"), "1");
    ASSERT_TRUE(store_set_mark(store, "/data/cache", Rating::safe).ok());
    ASSERT_TRUE(save_scan(store, make_tree("/data", folder("", 2 * MiB)), SCAN_HISTORY_KEEP).ok());
  }
  Store store = open_store(dir / "halvex.db");
  EXPECT_EQ(pragma(store, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma(store, "PRAGMA foreign_keys"), "1");
  auto marks = load_marks(store);
  ASSERT_TRUE(marks.ok());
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
  EXPECT_EQ(read_all(dir / "halvex.db"), content);
}

TEST(OpenDatabase, UnusablePathsFailWithADatabaseError) {
  TempDir dir;
  make_dirs(dir / "folder");
  const std::string cases[] = {
      dir / "bad\xff.db",                      // not valid UTF-8
      dir / std::string("nul\0.db", 7),        // holds a NUL
      dir / "missing/halvex.db",               // parent folder does not exist
      dir / "folder",                          // a folder
  };
  for (const std::string& path : cases) {
    auto store = open_database(path);
    ASSERT_FALSE(store.ok()) << path;
    EXPECT_EQ(store.error().text().rfind("database error: ", 0), 0u) << store.error().text();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bad\xff.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "nul"));
}

TEST(StatementCache, DropsTheLeastRecentlyUsedBeyondSixteen) {
  TempDir dir;
  Store store = open_store(dir / "halvex.db");
  sql::StatementCache cache(16);
  auto use = [&](int n) {
    auto statement = cache.take(store.handle(), "SELECT " + std::to_string(n));
    ASSERT_TRUE(statement.ok());
    auto row = (*statement)->step();
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_EQ(*(*statement)->int_column(0), n);
  };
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
  TempDir dir;
  Store store = open_store(dir / "halvex.db");
  const std::string sql = "SELECT ?1";
  {
    auto first = store.prepare_cached(sql);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE((*first)->bind(1, int64_t{7}).ok());
    ASSERT_TRUE((*first)->step().ok());
    // The same text borrowed while the first is out gets a statement of its own.
    auto second = store.prepare_cached(sql);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE((*second)->bind(1, int64_t{8}).ok());
    ASSERT_TRUE((*second)->step().ok());
    EXPECT_EQ(*(*first)->int_column(0), 7);
    EXPECT_EQ(*(*second)->int_column(0), 8);
  }
  EXPECT_EQ(store.statement_cache().size(), 1u);
  auto again = store.prepare_cached(sql);
  ASSERT_TRUE(again.ok());
  auto row = (*again)->step();
  ASSERT_TRUE(row.ok() && *row);
  EXPECT_FALSE((*again)->int_column(0).ok()) << "an unbound parameter reads as NULL, not 7 or 8";
}
