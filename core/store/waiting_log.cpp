// Knowing, by `stat` alone, whether a write of ours left in the log could be read into another file.
#include "core/store/waiting_log.h"

namespace halvex {

std::optional<StoreError> WaitingLog::empty_after_commit(sqlite3* db, LockWait& lock_wait, const std::string& path) {
  if (sqlite3_db_readonly(db, "main") != 0) return std::nullopt;
  const int limit = lock_wait.limit_ms;
  lock_wait.limit_ms = kLogWaitMs;
  int in_log = 0;
  int copied = 0;
  const int done = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_FULL, &in_log, &copied);
  lock_wait.limit_ms = limit;
  if (done == SQLITE_OK && copied >= in_log) {
    ours_.reset();
    return std::nullopt;
  }
  const HistoryLook look = look_at_history(path);
  if (look.file && look.log) ours_ = Ours{*look.file, *look.log};
  if (done != SQLITE_OK) return sql::last_error(db);
  return StoreError{"frames remain in the log"};
}

Result<Unit, StoreError> WaitingLog::check(const HistoryLook& now) {
  if (!ours_) return Unit{};
  if (!now.log || *now.log != ours_->log) {
    ours_.reset();  // emptied into the file, or removed with the last connection
    return Unit{};
  }
  if (now.file == ours_->file) return Unit{};
  return err(StoreError{std::string(kHistoryChangedWithOursWaiting)});
}

}  // namespace halvex
