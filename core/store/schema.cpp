// The schema of "halvex.db", run once at start-up.
#include "core/store/schema.h"

namespace halvex {
namespace {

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

// SQLite allocates the message that sqlite3_exec reports, so it is copied into the error before
// sqlite3_free releases it. When no message came back, the connection's last error text is used
// instead.
Result<Unit, StoreError> run_batch(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    StoreError error{message ? message : sqlite3_errmsg(db)};
    sqlite3_free(message);
    return err(std::move(error));
  }
  return Unit{};
}

}  // namespace

Result<Unit, StoreError> make_schema(sqlite3* db) {
  if (auto done = run_batch(db, kPragmas); !done) return done;
  return run_batch(db, kSchema);
}

}  // namespace halvex
