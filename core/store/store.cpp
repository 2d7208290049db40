#include "core/store/store.h"

#include <vector>

#include "core/path_key.h"
#include "core/text.h"

namespace halvex {
namespace {

// Read-write, create, URI file names, no mutex (the application serialises all use).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;";

// Every statement is "IF NOT EXISTS": on an existing file this changes nothing.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS marks (
    key TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    rating INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scans (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    root TEXT NOT NULL,
    root_key TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    total_bytes INTEGER NOT NULL,
    total_files INTEGER NOT NULL,
    safe_bytes INTEGER NOT NULL,
    warning_bytes INTEGER NOT NULL,
    critical_bytes INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS scans_root ON scans(root_key, started_at);
CREATE TABLE IF NOT EXISTS scan_entries (
    scan_id INTEGER NOT NULL REFERENCES scans(id) ON DELETE CASCADE,
    rel_path TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    PRIMARY KEY (scan_id, rel_path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)";

// A row whose stored key is not the key of its stored path text, with that key.
struct Rekey {
  std::string current;
  std::string path;
  std::string key;
};

// Rows whose key (column 0) differs from path_key of their path text (column 1).
Result<std::vector<Rekey>, StoreError> stale_keys(sqlite3* db, std::string_view select) {
  auto statement = sql::Statement::prepare(db, select);
  if (!statement) return err(statement.error());
  std::vector<Rekey> stale;
  while (true) {
    auto row = statement->step();
    if (!row) return err(row.error());
    if (!*row) return stale;
    auto current = statement->text_column(0);
    if (!current) return err(current.error());
    auto path = statement->text_column(1);
    if (!path) return err(path.error());
    std::string key = path_key(*path);
    if (key != *current) stale.push_back(Rekey{std::move(current).value(), std::move(path).value(), std::move(key)});
  }
}

Result<Unit, StoreError> rekey(sqlite3* db, std::string_view select, std::string_view update) {
  auto stale = stale_keys(db, select);
  if (!stale) return err(stale.error());
  if (stale->empty()) return Unit{};
  auto statement = sql::Statement::prepare(db, update);
  if (!statement) return err(statement.error());
  for (const Rekey& r : *stale) {
    if (auto bound = statement->bind_all(r.key, r.current, r.path); !bound) return err(bound.error());
    if (auto done = statement->execute(); !done) return err(done.error());
    statement->reset();
  }
  return Unit{};
}

// Files written by earlier versions keyed marks and scanned folders case-insensitively,
// with "\\" read as a separator, so one key could stand for several folders. Their keys are
// made again from the stored path text. Every row written since holds the key of its own
// path text (paths that are not valid text are never stored), so this changes nothing then.
Result<Unit, StoreError> rekey_rows(sqlite3* db) {
  auto transaction = sql::Transaction::begin(db);
  if (!transaction) return err(transaction.error());
  if (auto done = rekey(db, "SELECT key, path FROM marks", "UPDATE OR REPLACE marks SET key = ?1 WHERE key = ?2 AND path = ?3");
      !done)
    return err(done.error());
  if (auto done = rekey(db, "SELECT DISTINCT root_key, root FROM scans",
                        "UPDATE scans SET root_key = ?1 WHERE root_key = ?2 AND root = ?3");
      !done)
    return err(done.error());
  return transaction->commit();
}

}  // namespace

Result<Store, StoreError> open_database(const std::string& path) {
  if (!is_valid_utf8(path)) return err(StoreError{"database path is not valid UTF-8: " + lossy_text(path)});
  if (path.find('\0') != std::string::npos) return err(StoreError{"database path holds a NUL character"});

  auto connection = sql::Connection::open(path, kOpenFlags);
  if (!connection) return err(connection.error());
  sqlite3_busy_timeout(connection->handle(), kBusyTimeoutMs);

  // On failure the connection closes as it goes out of scope.
  if (auto done = connection->execute_batch(kPragmas); !done) return err(done.error());
  if (auto done = connection->execute_batch(kSchema); !done) return err(done.error());
  if (auto done = rekey_rows(connection->handle()); !done) return err(done.error());
  return Store(std::move(connection).value());
}

}  // namespace halvex
