// The history's notes, each told once a run.
#include "core/store/notes.h"

namespace halvex {

void StoreNotes::set_log(std::function<void(std::string_view)> log) {
  log_ = std::move(log);
  if (!log_) return;
  for (const std::string& message : waiting_) log_(message);
  waiting_.clear();
}

void StoreNotes::note(std::string message) {
  if (!told_.insert(message).second) return;
  if (log_)
    log_(message);
  else
    waiting_.push_back(std::move(message));
}

}  // namespace halvex
