#pragma once
// The file-system side of the platform layer: descriptors, metadata, canonical paths, removal
// and chunked reads (folder listings are in folder_listing.h). On Linux a path is a byte
// string; it is held in std::string and only turned into text where it leaves the core.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// An owned file descriptor, closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

enum class EntryKind : uint8_t { file, folder, link };

struct Metadata {
  EntryKind kind = EntryKind::file;  // anything that is neither folder nor link counts as a file
  uint64_t size = 0;                 // logical size in bytes
  uint64_t allocated = 0;            // bytes the file system allocated (st_blocks x 512)
  uint64_t links = 1;                // number of names of the file (hard links)
  std::optional<int64_t> modified;   // seconds since 1970; absent before 1970
  // The exact modification and status-change times, in nanoseconds since 1970: what moves
  // when anything writes the file (the change time also when its modification time is set).
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  uint32_t mode = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool mount_root = false;  // a file system (or a bind mount) is mounted on this folder or file

  // No write bit for anyone: the platform's "read-only" attribute.
  bool read_only() const { return (mode & 0222) == 0; }
};

// How many descriptors this process may hold open at once (its soft limit).
uint64_t open_files_limit();

// What a folder is opened for: reading its entries, or only as a base for *_at calls (which
// needs no read permission on the folder itself).
enum class DirAccess : uint8_t { base, listing };

// Opens a folder, following links in `path`.
Result<Fd, OsError> open_dir(const std::string& path, DirAccess access = DirAccess::listing);
// Opens the subfolder `name` of `parent` without following a link in its place (a link there
// fails as "not a folder"). The one way a walk steps into a folder.
Result<Fd, OsError> open_dir_at(const Fd& parent, const char* name, DirAccess access = DirAccess::listing);
inline Result<Fd, OsError> open_dir_at(const Fd& parent, const std::string& name,
                                       DirAccess access = DirAccess::listing) {
  return open_dir_at(parent, name.c_str(), access);
}
// Opens a file for reading (following links).
Result<Fd, OsError> open_file_read(const std::string& path);
// Open flags for reading a file's content: O_NONBLOCK, since opening a FIFO for reading would
// otherwise wait for a writer (it does not change how a regular file is read).
int content_read_flags();
// `opened` when it is a regular file; anything else (a FIFO, a device, a folder) fails with
// EINVAL and is closed.
Result<Fd, OsError> only_regular_file(Result<Fd, OsError> opened);

// Opens the regular file at `path` for reading its content, following links, without blocking:
// anything else there, a FIFO or a device, fails with EINVAL.
Result<Fd, OsError> open_regular_file(const std::string& path);
// Opens the regular file `name` of `folder` for reading without following a link in its place
// (ELOOP) and without blocking: anything else put there, a FIFO or a device, fails with EINVAL.
Result<Fd, OsError> open_regular_file_at(const Fd& folder, const std::string& name);

Result<Metadata, OsError> metadata(const std::string& path, bool follow_links);
Result<Metadata, OsError> metadata_at(const Fd& dir, const char* name, bool follow_links);
inline Result<Metadata, OsError> metadata_at(const Fd& dir, const std::string& name, bool follow_links) {
  return metadata_at(dir, name.c_str(), follow_links);
}
Result<Metadata, OsError> metadata_of(const Fd& fd);

// Whether this process may write the file at `path` (links followed), as the system decides.
bool may_write(const std::string& path);
// Sets the permission bits of the file at `path` by its name, never following a link in its
// place (a link there fails). The file is not opened for reading or writing.
Result<Unit, OsError> set_permissions_no_follow(const std::string& path, uint32_t mode);

// The absolute path with every link resolved (the path must exist).
Result<std::string, OsError> canonicalize(const std::string& path);

Result<Unit, OsError> remove_file(const std::string& path);
Result<Unit, OsError> remove_empty_dir(const std::string& path);
Result<Unit, OsError> remove_file_at(const Fd& dir, const std::string& name);
Result<Unit, OsError> remove_empty_dir_at(const Fd& dir, const std::string& name);

// Reads up to buf.size() bytes at `offset`, looping over short reads; returns the count
// read (less than buf.size() only at the end of the file).
Result<size_t, OsError> read_at(const Fd& file, uint64_t offset, std::span<uint8_t> buf);

// Joins `name` to `base` with one separator between them.
std::string join_path(std::string_view base, std::string_view name);
// The containing folder of a path ("" when it has none) and its last component.
std::string parent_path(std::string_view path);
std::string file_name(std::string_view path);

}  // namespace halvex::platform
