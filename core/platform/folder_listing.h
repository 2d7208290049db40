#pragma once
// A one-pass folder listing over a descriptor the caller keeps: the walk still needs the
// descriptor after the listing, to open the subfolders relative to it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

struct ListedEntry {
  std::string_view name;         // valid until the next call to next()
  std::optional<OsError> error;  // the entry's metadata could not be read
  EntryKind kind = EntryKind::file;
  uint64_t size = 0;       // logical size; 0 for a link
  uint64_t allocated = 0;  // bytes the file system allocated; 0 for a link
  uint64_t links = 1;      // names of the file (hard links)
  uint64_t inode = 0;
  uint64_t device = 0;
  bool mount_root = false;  // something is mounted here (another device or a bind mount)
  std::optional<int64_t> modified;  // last write, seconds since 1970; absent before 1970 and for a link
};

// Opens the subfolder `name` of `dir` for listing, without following a link in its place
// (as open_dir_at, without making a string of the name).
Result<Fd, OsError> open_subfolder(const Fd& dir, const char* name);

class FolderListing {
 public:
  // Borrows `dir`, which must stay open while the listing is read.
  explicit FolderListing(const Fd& dir) : fd_(dir.get()) {}
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The next entry ("." and ".." skipped), with metadata taken without following links
  // (links are recognised from the listing alone); false at the end or when reading the
  // listing failed (see error()).
  bool next(ListedEntry& out);
  const std::optional<OsError>& error() const { return error_; }

 private:
  bool refill();

  int fd_;
  size_t pos_ = 0;
  size_t end_ = 0;
  std::optional<OsError> error_;
  alignas(8) std::array<char, 32 * 1024> buf_;
};

}  // namespace halvex::platform
