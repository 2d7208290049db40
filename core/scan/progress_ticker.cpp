#include "core/scan/progress_ticker.h"

namespace halvex {

ProgressTicker::ProgressTicker(ScanControl& control, std::chrono::milliseconds interval,
                               const ProgressCallback& callback)
    : thread_([this, &control, interval, &callback] { run(control, interval, callback); }) {}

void ProgressTicker::stop() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressTicker::run(ScanControl& control, std::chrono::milliseconds interval, const ProgressCallback& callback) {
  std::unique_lock lock(mutex_);
  while (!done_) {
    if (wake_.wait_for(lock, interval, [this] { return done_; })) break;
    lock.unlock();
    if (callback) callback(progress_snapshot(control));
    lock.lock();
  }
}

}  // namespace halvex
