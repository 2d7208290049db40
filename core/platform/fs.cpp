/*
 * Wraps the Linux file-system calls in the core's Result types, so a failed call becomes its errno
 * as an OsError. Every metadata call goes through statx and is converted into Metadata. The *_at
 * forms work relative to an open folder descriptor, so no long path has to reach the system. The
 * path helpers at the end only cut strings and touch no file.
 */
#include "core/platform/fs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace halvex::platform {

namespace {

int64_t nanoseconds(const struct statx_timestamp& time) {
  // Seconds are scaled to nanoseconds and the fraction is added, so 2 s and 500 ns give
  // 2000000500. A time before 1970 keeps its negative seconds.
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<int64_t>(time.tv_nsec);
}

Metadata from_statx(const struct statx& st) {
  Metadata m;
  if (S_ISLNK(st.stx_mode))
    m.kind = EntryKind::link;
  else if (S_ISDIR(st.stx_mode))
    m.kind = EntryKind::folder;
  else
    m.kind = EntryKind::file;
  m.size = st.stx_size;
  // stx_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give 4096
  // bytes.
  m.allocated = st.stx_blocks * 512;
  m.links = st.stx_nlink;
  if (st.stx_mtime.tv_sec >= 0) m.modified = static_cast<int64_t>(st.stx_mtime.tv_sec);
  m.modified_ns = nanoseconds(st.stx_mtime);
  m.changed_ns = nanoseconds(st.stx_ctime);
  m.mode = st.stx_mode;
  m.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  m.inode = st.stx_ino;
  // The mount-root bit counts only where the mask says the kernel filled it in; otherwise the
  // entry reads as no mount root.
  m.mount_root = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  return m;
}

// statx rather than stat: it also tells whether a folder is a mount root, which catches bind
// mounts of the same device that the device number alone cannot.
Result<Metadata, OsError> statx_at(int dir, const char* name, int flags) {
  struct statx st;
  if (::statx(dir, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0) return err(last_os_error());
  return from_statx(st);
}

Result<Unit, OsError> check(int rc) {
  if (rc != 0) return err(last_os_error());
  return Unit{};
}

Result<Fd, OsError> check_fd(int fd) {
  if (fd < 0) return err(last_os_error());
  return Fd(fd);
}

// O_PATH gives a descriptor that serves only as a base for *_at calls and needs no read
// permission; a listing needs O_RDONLY to read the entries.
int dir_flags(DirAccess access) { return (access == DirAccess::base ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC; }

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    // Self-assignment is skipped, so a descriptor is never closed while it is still being taken
    // over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t open_files_limit() {
  struct rlimit limit {};
  // 1024 is the usual soft limit where the real one cannot be read.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur;
}

Result<Fd, OsError> open_dir(const std::string& path, DirAccess access) {
  return check_fd(::open(path.c_str(), dir_flags(access)));
}

Result<Fd, OsError> open_dir_at(const Fd& parent, const char* name, DirAccess access) {
  return check_fd(::openat(parent.get(), name, dir_flags(access) | O_NOFOLLOW));
}

Result<Fd, OsError> open_file_read(const std::string& path) {
  return check_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

int content_read_flags() { return O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC; }

Result<Fd, OsError> only_regular_file(Result<Fd, OsError> opened) {
  if (!opened) return opened;
  struct stat st;
  // The type is checked on the open descriptor rather than on the path, so the file actually
  // opened is the one judged; on failure the Fd in `opened` is closed as it goes out of scope.
  if (::fstat(opened->get(), &st) != 0) return err(last_os_error());
  if (!S_ISREG(st.st_mode)) return err(OsError{EINVAL});
  return opened;
}

Result<Fd, OsError> open_regular_file(const std::string& path) {
  return only_regular_file(check_fd(::open(path.c_str(), content_read_flags())));
}

Result<Fd, OsError> open_regular_file_at(const Fd& folder, const std::string& name) {
  return only_regular_file(check_fd(::openat(folder.get(), name.c_str(), content_read_flags() | O_NOFOLLOW)));
}

Result<Metadata, OsError> metadata(const std::string& path, bool follow_links) {
  return statx_at(AT_FDCWD, path.c_str(), follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
}

Result<Metadata, OsError> metadata_at(const Fd& dir, const char* name, bool follow_links) {
  return statx_at(dir.get(), name, follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
}

Result<Metadata, OsError> metadata_of(const Fd& fd) { return statx_at(fd.get(), "", AT_EMPTY_PATH); }

Result<std::string, OsError> canonicalize(const std::string& path) {
  // realpath with a null buffer allocates its result, which must be released with free; the
  // unique_ptr does that on every return.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return err(last_os_error());
  return std::string(resolved.get());
}

bool may_write(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

Result<Unit, OsError> set_permissions_no_follow(const std::string& path, uint32_t mode) {
  return check(::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW));
}

Result<Unit, OsError> remove_file(const std::string& path) { return check(::unlink(path.c_str())); }
Result<Unit, OsError> remove_empty_dir(const std::string& path) { return check(::rmdir(path.c_str())); }
Result<Unit, OsError> remove_file_at(const Fd& dir, const std::string& name) {
  return check(::unlinkat(dir.get(), name.c_str(), 0));
}
Result<Unit, OsError> remove_empty_dir_at(const Fd& dir, const std::string& name) {
  return check(::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR));
}

Result<size_t, OsError> read_at(const Fd& file, uint64_t offset, std::span<uint8_t> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    // The offset advances with what is already done, so a short read continues where it stopped.
    // EINTR retries, and zero bytes mean the end of the file.
    ssize_t n = ::pread(file.get(), buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  // No separator is added after an empty base or after one that ends in '/': join_path("/", "a")
  // gives "/a", and join_path("", "a") gives "a".
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string parent_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto pos = path.rfind('/');
  if (pos == std::string_view::npos) return {};
  // Trailing slashes are dropped first. A slash only at the front makes the root the parent, so
  // "/a/" gives "/", while "/" itself has no parent and gives "".
  if (pos == 0) return path.size() > 1 ? "/" : "";
  return std::string(path.substr(0, pos));
}

std::string file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto pos = path.rfind('/');
  if (pos == std::string_view::npos) return std::string(path);
  // "/" has no last component; "a/b/" gives "b" once the trailing slash is dropped.
  if (path == "/") return {};
  return std::string(path.substr(pos + 1));
}

}  // namespace halvex::platform
