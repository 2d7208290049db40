#pragma once
// The parallel folder walk: measures a folder on all processors, reports progress at a
// fixed interval from its own thread, stops early on cancel and returns the ScanTree.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
// `take_replaced` is called once, on the calling thread, when the walk has ended (a cancelled
// one too) and before its tree is built; it answers the tree the new one replaces, if that
// one may go now. That tree is freed first, and the new one is built in its arrays where
// they fit: memory the program has just used is at hand, while memory the system has not
// handed out for a while may first have to be fetched (a virtual machine gives it back to
// its host), which costs more than building the tree. Nor are two trees ever held at once.
using TakeReplaced = std::function<std::optional<ScanTree>()>;
Result<ScanTree, ScanError> run_scan(const std::string& root, ScanControl& control,
                                     std::chrono::milliseconds interval, const ProgressCallback& on_progress,
                                     const TakeReplaced& take_replaced = {});

}  // namespace halvex
