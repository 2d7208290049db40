#pragma once
// A one-pass folder listing over a descriptor the caller keeps: the walk still needs the
// descriptor after the listing, to open the subfolders relative to it.
#include <array>
#include <optional>
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// One entry of a listing: its name and its own metadata, a link not followed. A link has no
// size, allocated bytes or time here (it counts as a file of 0 bytes), and when the listing
// alone tells that an entry is a link, nothing but its kind is read.
struct ListedEntry : Metadata {
  std::string_view name;         // valid until the next call to next()
  // Its inode as the listing itself gives it: for a mount point, that of the folder under the
  // mount (the metadata is the mounted root's).
  uint64_t listed_inode = 0;
  std::optional<OsError> error;  // the entry's metadata could not be read
};

class FolderListing {
 public:
  // Borrows `dir`, which must stay open while the listing is read.
  explicit FolderListing(const Fd& dir) : dir_(dir) {}
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The next entry ("." and ".." skipped), with metadata taken without following links
  // (links are recognised from the listing alone); false at the end or when reading the
  // listing failed (see error()).
  bool next(ListedEntry& out);
  const std::optional<OsError>& error() const { return error_; }

 private:
  bool refill();

  const Fd& dir_;
  size_t pos_ = 0;
  size_t end_ = 0;
  std::optional<OsError> error_;
  alignas(8) std::array<char, 32 * 1024> buf_;
};

}  // namespace halvex::platform
