#pragma once
// Waiting for another program's lock on the history: SQLite's busy handler, with a limit and
// someone to tell at each wait (a test holds the other program there; the window is never told).
#include <functional>

namespace halvex {

// How long a connection waits for another program's lock, and whom it tells.
struct LockWait {
  int limit_ms = 5000;
  std::function<void()> on_wait;
};

// SQLite's busy handler for a `LockWait`: waits as sqlite3_busy_timeout does, up to `limit_ms`,
// telling `on_wait` each time.
int wait_for_lock(void* lock_wait, int attempts);

}  // namespace halvex
