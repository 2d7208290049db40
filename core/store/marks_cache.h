#pragma once
// The marks the window is shown, kept in memory between uses of the history: trusted only while
// `stat` finds the file and its log as they were when the marks were read or last written by
// this program, and read again from the file once either changed.
#include <memory>
#include <optional>

#include "core/store/history_look.h"
#include "core/types.h"

namespace halvex {

class MarksCache {
 public:
  // The marks kept, when the history looks as `now`; none otherwise.
  std::shared_ptr<const MarkMap> marks_at(const HistoryLook& now) const;
  // Keeps `marks`, read from the history as it looked at `look`.
  void keep(HistoryLook look, std::shared_ptr<MarkMap> marks);

  // Whether the marks kept are those of the history as it looks `now`.
  bool current(const HistoryLook& now) const { return kept_ && kept_->look == now; }
  // The marks kept, to be changed by a write of this program that found them current under its
  // write lock. Whoever holds the marks handed out keeps them as they were: they are copied first.
  MarkMap* to_change();
  // That write ended: what is kept stands for the history as it looks now.
  void written(HistoryLook after);
  void forget() { kept_.reset(); }

 private:
  struct Kept {
    HistoryLook look;
    std::shared_ptr<MarkMap> marks;
  };
  std::optional<Kept> kept_;
};

}  // namespace halvex
