#pragma once
// The parallel folder walk: measures a folder on all processors, reports progress at a
// fixed interval from its own thread, stops early on cancel and returns the ScanTree.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/platform/os_error.h"
#include "core/result.h"
#include "core/scan/scan_control.h"
#include "core/tree/scan_tree.h"

namespace halvex {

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

// Walks `root` and builds its tree (summed, not rated). A folder entered after a cancel is
// left empty with the issue notListed. The callback is called from the
// progress thread every `interval` while the walk runs and once more from the calling
// thread when it ends (also after a cancel); calls never overlap and none follows the last.
Result<ScanTree, ScanError> run_scan(const std::string& root, ScanControl& control,
                                     std::chrono::milliseconds interval, const ProgressCallback& on_progress);

}  // namespace halvex
