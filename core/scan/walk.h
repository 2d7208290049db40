#pragma once
// The parallel folder walk: measures a folder on all processors, reports progress at a
// fixed interval from its own thread, stops early on cancel and returns the ScanTree.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/platform/os_error.h"
#include "core/result.h"
#include "core/tree/scan_tree.h"

namespace halvex {

// Shared (std::shared_ptr) between the command layer and one running walk. The walk's
// threads add to the counters in batches of a few folders each, so a report may be a few
// folders per thread behind; every count is in by the time the walk returns.
struct ScanControl {
  std::atomic<uint64_t> files{0};  // files found so far, links included
  std::atomic<uint64_t> dirs{0};   // folders entered so far, the root included
  std::atomic<uint64_t> bytes{0};  // size on disk found so far
  std::mutex current_mutex;
  // The first folder entered after the last report, by a worker that got the lock: a path
  // is made only when a report is due to show one.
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

struct ScanError {
  enum class Kind : uint8_t { Io, NotAFolder };
  Kind kind = Kind::Io;
  platform::OsError error;  // Io: the operating system's error
  std::string path;         // NotAFolder: the canonical root

  static ScanError io(platform::OsError e) { return {Kind::Io, e, {}}; }
  static ScanError not_a_folder(std::string p) { return {Kind::NotAFolder, {}, std::move(p)}; }
  // "folder not found or not readable: {}" / "not a folder: {}"
  std::string text() const;
};

// Walks `root` and builds its tree (summed, not rated). The callback is called from the
// progress thread every `interval` while the walk runs and once more from the calling
// thread when it ends (also after a cancel); calls never overlap and none follows the last.
Result<ScanTree, ScanError> run_scan(const std::string& root, ScanControl& control,
                                     std::chrono::milliseconds interval, const ProgressCallback& on_progress);

// The counters and the lossy text of the current folder.
ScanProgress progress_snapshot(ScanControl& control);

}  // namespace halvex
