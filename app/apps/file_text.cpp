#include "app/apps/file_text.h"

#include <cstdint>
#include <span>

#include "core/platform/fs.h"

namespace halvex::apps {

std::optional<std::string> read_file_text(const std::string& path) {
  auto fd = platform::open_file_read(path);
  if (!fd) return std::nullopt;
  auto meta = platform::metadata_of(*fd);
  if (!meta || meta->kind != platform::EntryKind::file) return std::nullopt;
  // The size is a hint: the file may grow or shrink while it is read.
  std::string text(meta->size + 1, '\0');
  uint64_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    auto* start = reinterpret_cast<uint8_t*>(text.data()) + used;
    auto got = platform::read_at(*fd, used, std::span<uint8_t>(start, text.size() - used));
    if (!got) return std::nullopt;
    used += *got;
    if (*got == 0 || used < text.size()) break;
  }
  text.resize(used);
  return text;
}

}  // namespace halvex::apps
