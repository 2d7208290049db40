#pragma once
// What the file system says about a file, enough to notice that something wrote it.
#include <cstdint>
#include <optional>
#include <string>

namespace halvex {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  // Also moves when the modification time is set back (cp -p, touch -d). Once it has been
  // read the kernel (6.13 on) makes the next change fine-grained, so a write right after a look
  // still moves it.
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// None when the path names nothing that can be looked at.
std::optional<FileStamp> stamp_file(const std::string& path);

// The size of the file at `path`; 0 when there is none.
uint64_t file_size_or_zero(const std::string& path);

}  // namespace halvex
