#pragma once
// What a running walk and its watchers share: the counters, the current folder, the cancel
// flag, and the progress reports made from them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace halvex {

// Shared (std::shared_ptr) between the command layer and one running walk. The walk's
// threads add to the counters in batches of a few folders each, so a report may be a few
// folders per thread behind; every count is in by the time the walk returns.
struct ScanControl {
  std::atomic<uint64_t> files{0};  // files found so far, links included
  std::atomic<uint64_t> dirs{0};   // folders entered so far, the root included
  std::atomic<uint64_t> bytes{0};  // size on disk found so far
  std::mutex current_mutex;
  // The first folder entered after the last report, given by the worker that took the
  // request: a path is made only when a report is due to show one.
  std::string current;
  // Read by every folder the walk enters, so kept away from the counters' cache line.
  alignas(64) std::atomic<bool> cancelled{false};  // set by the command layer to stop the walk
  std::atomic<bool> want_current{true};  // set by progress_snapshot, taken by the next folder entered
};

struct ScanProgress {
  uint64_t files = 0;
  uint64_t dirs = 0;
  uint64_t bytes = 0;
  std::string current;  // lossy text of the path
};

using ProgressCallback = std::function<void(const ScanProgress&)>;

// The counters and the lossy text of the current folder.
ScanProgress progress_snapshot(ScanControl& control);

}  // namespace halvex
