#include "core/scan/scan_control.h"

#include "core/text.h"

namespace halvex {

ScanProgress progress_snapshot(ScanControl& control) {
  ScanProgress p;
  p.files = control.files.load(std::memory_order_relaxed);
  p.dirs = control.dirs.load(std::memory_order_relaxed);
  p.bytes = control.bytes.load(std::memory_order_relaxed);
  std::string current;
  {
    // Held only to copy the path: the walk's thread that gives the next one waits for it.
    std::lock_guard lock(control.current_mutex);
    current = control.current;
    control.want_current.store(true, std::memory_order_relaxed);  // the next report shows a newer folder
  }
  p.current = lossy_text(current);
  return p;
}

}  // namespace halvex
