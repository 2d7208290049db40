// The busy handler every connection to the history waits through.
#include "core/store/lock_wait.h"

#include <sqlite3.h>

namespace halvex {

int wait_for_lock(void* lock_wait, int attempts) {
  constexpr int kStepMs = 10;
  auto& wait = *static_cast<LockWait*>(lock_wait);
  if (attempts * kStepMs >= wait.limit_ms) return 0;
  if (wait.on_wait) wait.on_wait();
  sqlite3_sleep(kStepMs);
  return 1;
}

}  // namespace halvex
