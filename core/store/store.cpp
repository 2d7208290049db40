#include "core/store/store.h"

#include <fmt/format.h>

#include <functional>

#include "core/store/rekey.h"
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

// Waits for another connection's lock as sqlite3_busy_timeout does, telling `on_wait` each time.
int wait_for_lock(void* on_wait, int attempts) {
  constexpr int kStepMs = 10;
  if (attempts * kStepMs >= kBusyTimeoutMs) return 0;
  if (const auto& tell = *static_cast<const std::function<void()>*>(on_wait)) tell();
  sqlite3_sleep(kStepMs);
  return 1;
}

}  // namespace

Result<Store, StoreError> open_database(const std::string& path, const std::function<void()>& on_lock_wait) {
  if (!is_valid_utf8(path)) return err(StoreError{"database path is not valid UTF-8: " + lossy_text(path)});
  if (path.find('\0') != std::string::npos) return err(StoreError{"database path holds a NUL character"});

  auto connection = sql::Connection::open(path, kOpenFlags);
  if (!connection) return err(connection.error());
  sqlite3* db = connection->handle();
  sqlite3_busy_handler(db, wait_for_lock, const_cast<std::function<void()>*>(&on_lock_wait));

  // On failure the connection closes as it goes out of scope.
  if (auto done = connection->execute_batch(kPragmas); !done) return err(done.error());
  if (auto done = connection->execute_batch(kSchema); !done) return err(done.error());
  // The history stays usable when its keys cannot be made again now (a read-only file, a
  // lock held past the timeout, a full disk): the transaction leaves the file as it was,
  // readers make each key from its row's path, and the first write tries again.
  auto rekeyed = rekey_rows(db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);  // the hook goes out of scope with this call
  Store store(std::move(connection).value());
  if (!rekeyed) {
    store.note(fmt::format("the marks and saved scans of an earlier version keep their old keys for now ({}); "
                           "each is matched by its stored path, and the keys are rewritten before the history "
                           "next changes",
                           rekeyed.error().text()));
  }
  return store;
}

void Store::set_log(std::function<void(std::string_view)> log) {
  log_ = std::move(log);
  if (!log_) return;
  for (const std::string& message : waiting_notes_) log_(message);
  waiting_notes_.clear();
}

void Store::note(std::string message) {
  if (!told_.insert(message).second) return;
  if (log_)
    log_(message);
  else
    waiting_notes_.push_back(std::move(message));
}

Result<Unit, StoreError> Store::still_in_place() {
  int moved = 0;
  if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
    return err(StoreError{"cannot tell whether the history file is still in its place"});
  if (moved) return err(StoreError{"the history file was moved or replaced while Halvex ran; restart Halvex to use it"});
  return Unit{};
}

Result<sql::Transaction, StoreError> Store::begin_write() {
  if (auto in_place = still_in_place(); !in_place) return err(in_place.error());
  auto transaction = sql::Transaction::begin_immediate(handle());
  if (!transaction) return err(transaction.error());
  if (auto done = rekey_held_rows(handle()); !done) return err(done.error());
  return transaction;
}

}  // namespace halvex
