#pragma once
// What the file system says about a file, enough to notice that its bytes may have changed.
#include <cstdint>
#include <optional>
#include <string>

namespace halvex {

// Only what a write of the bytes moves: the change time also moves on `chmod`, a new hard
// link, an extended attribute or a backup setting the access time back, none of which
// changes what the file holds.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// None when the path names nothing that can be looked at.
std::optional<FileStamp> stamp_file(const std::string& path);

// The size of the file at `path`; 0 when there is none.
uint64_t file_size_or_zero(const std::string& path);

}  // namespace halvex
