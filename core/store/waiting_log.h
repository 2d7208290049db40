#pragma once
// Writes of this program that another program's read kept in the write-ahead log. They belong to
// the file they were written to, and SQLite copies them into it once no reader needs the file as
// it was. The connection that wrote them stays open until then, so that they go into that file
// even when another one has taken the path meanwhile (a backup renamed over it: SQLite neither
// copies nor removes the log of a file moved away when it closes, and the next program to open
// the path would read it into the new file). Until they are gone, a use of another file at the
// path is refused.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/store/history_look.h"
#include "core/store/lock_wait.h"
#include "core/store/sqlite.h"

namespace halvex {

inline constexpr std::string_view kHistoryChangedWithOursWaiting =
    "the history file was changed by another program while Halvex's last change still waited in its "
    "write-ahead log (another program was reading the history), so Halvex cannot tell what the file holds; "
    "nothing is read from it or written to it until that log is emptied";

// How long a write waits for readers before leaving its frames in the log: a mark runs while the
// window waits for its answer.
inline constexpr int kLogWaitMs = 250;

class WaitingLog {
 public:
  explicit WaitingLog(LockWait& lock_wait) : lock_wait_(&lock_wait) {}
  WaitingLog(WaitingLog&&) noexcept = default;

  // Right after a commit on `connection` to the file `file`: copies the log into the file,
  // waiting for readers up to kLogWaitMs. When frames are left, keeps the connection open and
  // says why; otherwise hands it back to be closed.
  Result<sql::Connection, StoreError> after_commit(sql::Connection connection, FileIdentity file);
  // Before a use, with the history as it looks now: once no reader needs them, the writes kept
  // go into their file, the log is emptied and their connection closes. Until then this fails
  // when another file is at the path.
  Result<Unit, StoreError> before_use(const HistoryLook& now);

 private:
  // Copies the log into the file with `mode`, waiting for readers up to `wait_ms`.
  bool checkpoint(sqlite3* db, int mode, int wait_ms);

  struct Kept {
    sql::Connection connection;
    FileIdentity file;
  };
  LockWait* lock_wait_;  // the store's: it stays put when the store moves
  std::optional<Kept> kept_;
};

}  // namespace halvex
