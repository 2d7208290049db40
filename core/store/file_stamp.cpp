/*
 * Looks a path up in file-system metadata, following links, and gives either a FileStamp (device,
 * inode, size, modification time) or just the size.
 */
#include "core/store/file_stamp.h"

#include "core/platform/fs.h"

namespace halvex {

std::optional<FileStamp> stamp_file(const std::string& path) {
  auto found = platform::metadata(path, /*follow_links=*/true);
  if (!found) return std::nullopt;
  return FileStamp{.device = found->device, .inode = found->inode, .size = found->size, .modified_ns = found->modified_ns};
}

uint64_t file_size_or_zero(const std::string& path) {
  auto found = platform::metadata(path, /*follow_links=*/true);
  // A path that cannot be looked at and an empty file both give 0.
  return found ? found->size : 0;
}

}  // namespace halvex
