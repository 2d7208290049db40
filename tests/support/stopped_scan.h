#pragma once
// A scan stopped at a known point, whatever the machine's speed: the walk is held where it
// gives the first progress report its folder (the scanned folder, entered first), the scan is
// stopped there, and the walk goes on. The scanned folder is then listed and every folder
// below it is entered only after the stop.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "core/scan/walk.h"

namespace halvex::test {

inline Result<ScanTree, ScanError> scan_stopped_after_root(const std::string& root) {
  ScanControl control;
  std::unique_lock held(control.current_mutex);
  auto walking = std::async(std::launch::async, [&] {
    return run_scan(root, control, std::chrono::hours(1), [](const ScanProgress&) {});
  });
  // The walk takes the request for a path as it enters the scanned folder, then waits for the
  // lock to write it.
  while (control.want_current.load() && walking.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    std::this_thread::yield();
  control.cancelled = true;
  held.unlock();
  return walking.get();
}

}  // namespace halvex::test
