#pragma once
// Writes of this program that another program's read kept in the write-ahead log. SQLite copies
// them into the file once no reader needs the file as it was, and removes the log when its last
// connection closes. Until then they belong to the file they were written to: when another file
// has taken the path meanwhile (a backup renamed over it), SQLite would read them into that one,
// so the history is not used until they are gone.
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
  // Right after a commit on `db`: copies the log into the file, waiting for readers through
  // `lock_wait` up to kLogWaitMs. When frames are left, remembers which file and log hold them
  // and says why they were left.
  std::optional<StoreError> empty_after_commit(sqlite3* db, LockWait& lock_wait, const std::string& path);
  // Before a use, with the history as it looks now: fails when writes of ours may still wait in
  // the log while another file is at the path. Forgets them once that log is gone or emptied.
  Result<Unit, StoreError> check(const HistoryLook& now);

 private:
  struct Ours {
    FileIdentity file;
    FileIdentity log;
  };
  std::optional<Ours> ours_;
};

}  // namespace halvex
