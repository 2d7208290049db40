#pragma once
// The progress thread of one walk: reports a snapshot every interval until stopped. Waits
// on a condition variable, so stopping it never waits out a sleeping interval.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/scan/scan_control.h"

namespace halvex {

class ProgressTicker {
 public:
  // Starts the thread; the first report comes one interval later.
  // Keeps its own copy of the callback; the control must outlive the ticker.
  ProgressTicker(ScanControl& control, std::chrono::milliseconds interval, ProgressCallback callback);
  ~ProgressTicker() { stop(); }
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

  // Ends the thread; no report starts after this returns.
  void stop();

 private:
  void run(ScanControl& control, std::chrono::milliseconds interval);

  ProgressCallback callback_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

}  // namespace halvex
