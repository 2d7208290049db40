// The life of the history's connections: the one at start-up that may create the file, and one
// for each later use, opened on the file now at the path and closed when the use ends.
#include "core/store/store.h"

#include <fmt/format.h>

#include "core/store/log_permissions.h"
#include "core/store/rekey.h"
#include "core/store/schema.h"
#include "core/text.h"

namespace halvex {
namespace {

// Read-write (SQLite opens a file it may not write read-only), URI file names, no mutex (the
// application serialises all use). Only start-up may create the file.
constexpr int kUseFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kStartFlags = kUseFlags | SQLITE_OPEN_CREATE;
constexpr int kBusyTimeoutMs = 5000;

Result<sql::Connection, StoreError> connect(const std::string& path, int flags, LockWait& lock_wait) {
  auto connection = sql::Connection::open(path, flags);
  if (!connection) return err(connection.error());
  sqlite3_busy_handler(connection->handle(), wait_for_lock, &lock_wait);
  // Asked of each connection: SQLite keeps it in the connection, not in the file.
  if (auto done = connection->execute_batch("PRAGMA foreign_keys=ON"); !done) return err(done.error());
  return connection;
}

StoreError gone(const std::string& path) { return StoreError{std::string(kHistoryGone) + lossy_text(path)}; }

}  // namespace

Store::Store(std::string path, std::function<void()> on_lock_wait)
    : path_(std::move(path)),
      lock_wait_(std::make_unique<LockWait>(LockWait{.limit_ms = kBusyTimeoutMs, .on_wait = std::move(on_lock_wait)})) {}

Result<HistoryUse, StoreError> Store::open_use() {
  const HistoryLook look = look_at_history(path_);
  // Never made anew: a history moved away is not replaced by an empty one while Halvex runs.
  if (!look.file) return err(gone(path_));
  if (auto fine = waiting_log_.before_use(look); !fine) return err(fine.error());
  match_log_permissions(path_);
  auto connection = connect(path_, kUseFlags, *lock_wait_);
  if (!connection) {
    if (!look_at_history(path_).file) return err(gone(path_));  // moved away meanwhile
    return err(connection.error());
  }
  if (on_open_) on_open_(connection->handle());
  return HistoryUse(*this, std::move(connection).value());
}

Result<Store, StoreError> open_database(const std::string& path, const std::function<void()>& on_lock_wait) {
  if (!is_valid_utf8(path)) return err(StoreError{"database path is not valid UTF-8: " + lossy_text(path)});
  if (path.find('\0') != std::string::npos) return err(StoreError{"database path holds a NUL character"});

  Store store(path, on_lock_wait);
  {
    match_log_permissions(path);
    auto connection = connect(path, kStartFlags, store.lock_wait());
    if (!connection) return err(connection.error());
    if (auto made = make_schema(connection->handle()); !made) return err(made.error());
    // The history stays usable when its keys cannot be made again now (a read-only file, a
    // lock held past the timeout, a full disk): the transaction leaves the file as it was,
    // readers make each key from its row's path, and the first write tries again.
    auto rekeyed = rekey_rows(connection->handle());
    if (!rekeyed) {
      store.note(fmt::format("the marks and saved scans of an earlier version keep their old keys for now ({}); "
                             "each is matched by its stored path, and the keys are rewritten before the history "
                             "next changes",
                             rekeyed.error().text()));
      return store;
    }
  }
  store.keys_made_at() = look_at_history(path);  // once closed: as the next use will find it
  return store;
}

}  // namespace halvex
