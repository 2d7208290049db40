#include "app/commands/progress_channel.h"

#include <fmt/format.h>

namespace halvex::commands {

ProgressChannel::~ProgressChannel() {
  std::lock_guard lock(mutex_);
  deliver(fmt::format("{{\"index\":{},\"end\":true}}", sent_));
}

void ProgressChannel::send(std::string_view message_json) {
  std::lock_guard lock(mutex_);
  deliver(fmt::format("{{\"index\":{},\"message\":{}}}", sent_, message_json));
  ++sent_;
}

void ProgressChannel::deliver(std::string delivery) {
  if (!sink_) return;
  try {
    sink_(id_, std::move(delivery));
  } catch (...) {
    // the page's side may be gone; progress is best effort
  }
}

}  // namespace halvex::commands
