// Keeping a write's connection open while a reader holds its frames in the log, and letting it
// go once SQLite has copied them into its file.
#include "core/store/waiting_log.h"

namespace halvex {

bool WaitingLog::checkpoint(sqlite3* db, int mode, int wait_ms) {
  const int limit = lock_wait_->limit_ms;
  lock_wait_->limit_ms = wait_ms;
  int in_log = 0;
  int copied = 0;
  const int done = sqlite3_wal_checkpoint_v2(db, "main", mode, &in_log, &copied);
  lock_wait_->limit_ms = limit;
  return done == SQLITE_OK && copied >= in_log;
}

Result<sql::Connection, StoreError> WaitingLog::after_commit(sql::Connection connection, FileIdentity file) {
  sqlite3* db = connection.handle();
  if (sqlite3_db_readonly(db, "main") != 0 || checkpoint(db, SQLITE_CHECKPOINT_FULL, kLogWaitMs)) return connection;
  StoreError why = sql::last_error(db);
  kept_.emplace(Kept{std::move(connection), file});
  return err(std::move(why));
}

Result<Unit, StoreError> WaitingLog::before_use(const HistoryLook& now) {
  if (!kept_) return Unit{};
  // Without waiting: reads run under the lock the folder view needs. Emptied whole, the log
  // holds nothing a file at the path could be read with, whichever file that is.
  if (checkpoint(kept_->connection.handle(), SQLITE_CHECKPOINT_TRUNCATE, 0)) {
    kept_.reset();
    return Unit{};
  }
  if (now.file == kept_->file) return Unit{};
  return err(StoreError{std::string(kHistoryChangedWithOursWaiting)});
}

}  // namespace halvex
