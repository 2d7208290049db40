#include "core/scan/scan_control.h"

#include "core/text.h"

namespace halvex {

ScanProgress progress_snapshot(ScanControl& control) {
  ScanProgress p;
  p.files = control.files.load(std::memory_order_relaxed);
  p.dirs = control.dirs.load(std::memory_order_relaxed);
  p.bytes = control.bytes.load(std::memory_order_relaxed);
  std::lock_guard lock(control.current_mutex);
  p.current = lossy_text(control.current);
  control.want_current.store(true, std::memory_order_relaxed);  // the next report shows a newer folder
  return p;
}

}  // namespace halvex
