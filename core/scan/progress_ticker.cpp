/*
 * Runs a thread that waits one interval on the condition variable and reports a snapshot, unless
 * stop set done_ first.
 */
#include "core/scan/progress_ticker.h"

namespace halvex {

ProgressTicker::ProgressTicker(ScanControl& control, std::chrono::milliseconds interval, ProgressCallback callback)
    : callback_(std::move(callback)), thread_([this, &control, interval] { run(control, interval); }) {}

void ProgressTicker::stop() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressTicker::run(ScanControl& control, std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  while (!done_) {
    if (wake_.wait_for(lock, interval, [this] { return done_; })) break;
    // Unlocked during the callback, so stop can set done_ while a report runs.
    lock.unlock();
    if (callback_) callback_(progress_snapshot(control));
    lock.lock();
  }
}

}  // namespace halvex
