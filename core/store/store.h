#pragma once
// The scan history database "halvex.db": saved scans with their larger folders, and the user's
// marks. The file is SQLite's alone: Halvex opens it for each use (one command's reads, or one
// write) and closes it after, so that SQLite answers at every use for the file now at the path,
// and holds its locks for as long as the use lasts. Callers serialise every use of a Store (the
// connections are opened without SQLite's own mutex).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/store/history_look.h"
#include "core/store/lock_wait.h"
#include "core/store/marks_cache.h"
#include "core/store/notes.h"
#include "core/store/sqlite.h"
#include "core/store/waiting_log.h"

namespace halvex {

inline constexpr std::string_view kHistoryGone = "the history file is no longer at ";

class HistoryUse;

class Store {
 public:
  // `path` is the history file, made at start-up by open_database.
  Store(std::string path, std::function<void()> on_lock_wait);
  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) = delete;

  const std::string& path() const { return path_; }

  // One use of the history: a connection to the file now at the path, never creating it. Fails,
  // saying so, when no file is there, or when a write of ours waits in the log of another file.
  Result<HistoryUse, StoreError> open_use();

  // What the store tells its user (a row it skips, keys it cannot rewrite) goes to `log`.
  void set_log(std::function<void(std::string_view)> log) { notes_.set_log(std::move(log)); }
  void note(std::string message) { notes_.note(std::move(message)); }
  // `on_wait` is told each time a use waits for another program's lock.
  void set_lock_wait(std::function<void()> on_wait) { lock_wait_->on_wait = std::move(on_wait); }
  // `on_open` is handed each connection once it is set up, before it is used (tests trace its
  // statements or refuse its writes there).
  void set_on_open(std::function<void(sqlite3*)> on_open) { on_open_ = std::move(on_open); }

  MarksCache& marks_cache() { return marks_; }
  LockWait& lock_wait() { return *lock_wait_; }
  WaitingLog& waiting_log() { return waiting_log_; }
  // The look at which every stored key was last known to be its row's path's.
  std::optional<HistoryLook>& keys_made_at() { return keys_made_at_; }

 private:
  std::string path_;
  std::unique_ptr<LockWait> lock_wait_;  // SQLite's busy handler holds it: it stays put when the store moves
  std::function<void(sqlite3*)> on_open_;
  StoreNotes notes_;
  MarksCache marks_;
  WaitingLog waiting_log_{*lock_wait_};
  std::optional<HistoryLook> keys_made_at_;
};

// One connection to the history, closed when this goes away (its statements first). While it
// is open SQLite holds its locks on the file, its log and the log's index.
class HistoryUse {
 public:
  HistoryUse(Store& store, sql::Connection connection) : store_(&store), connection_(std::move(connection)) {}
  HistoryUse(HistoryUse&&) noexcept = default;
  HistoryUse& operator=(HistoryUse&&) = delete;

  Store& store() const { return *store_; }
  sqlite3* handle() const { return connection_.handle(); }
  // Borrows the prepared statement for `sql` (prepared at its first borrow in this use).
  Result<sql::CachedStatement, StoreError> prepare(const std::string& sql) { return cache_.take(handle(), sql); }
  // Ends the use, its statements finalised, handing over its connection.
  sql::Connection release() {
    cache_.clear();
    return std::move(connection_);
  }

 private:
  Store* store_;
  sql::Connection connection_;  // declared before the statements: closed after them
  sql::StatementCache cache_{16};
};

// Opens (creating when missing) the database file, switches on WAL and creates any missing
// table, and makes the keys of earlier versions again (when it cannot, the store notes it and
// tries again before its first write), then closes it. A file that is not a database fails and
// is left untouched. `on_lock_wait` is told each time a use waits for another program's lock.
Result<Store, StoreError> open_database(const std::string& path, const std::function<void()>& on_lock_wait = {});

}  // namespace halvex
