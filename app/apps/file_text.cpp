#include "app/apps/file_text.h"

#include <algorithm>
#include <span>

namespace halvex::apps {

std::optional<std::string> read_file_text(const platform::Fd& folder, std::string_view relative,
                                          platform::InsideLinks links, uint64_t max_bytes) {
  auto fd = platform::open_regular_file_inside(folder, relative, links);
  if (!fd) return std::nullopt;
  auto meta = platform::metadata_of(*fd);
  if (!meta || meta->size > max_bytes) return std::nullopt;
  // The size is a hint: the file may grow or shrink while it is read. One byte more than
  // expected shows that it grew.
  std::string text(meta->size + 1, '\0');
  uint64_t used = 0;
  for (;;) {
    auto* start = reinterpret_cast<uint8_t*>(text.data()) + used;
    auto got = platform::read_at(*fd, used, std::span<uint8_t>(start, text.size() - used));
    if (!got) return std::nullopt;
    used += *got;
    if (used < text.size()) break;  // the end of the file
    if (text.size() > max_bytes) return std::nullopt;
    text.resize(std::min<uint64_t>(text.size() * 2, max_bytes + 1));
  }
  text.resize(used);
  return text;
}

}  // namespace halvex::apps
