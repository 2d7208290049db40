/*
 * Creates folder chains and keeps an append-only file whose length is tracked in memory: open
 * reads the length once, write adds what each call wrote, and start_anew replaces the file with an
 * empty one.
 */
#include "core/platform/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex::platform {

Result<Unit, OsError> create_dir_all(const std::string& path) {
  if (path.empty()) return err(OsError{ENOENT});
  // Every prefix ending before a separator, then the whole path.
  for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    std::string part = pos == std::string::npos ? path : path.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return err(last_os_error());
    if (pos == std::string::npos) break;
  }
  // EEXIST also covers a file in the folder's place.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return err(last_os_error());
  if (!S_ISDIR(st.st_mode)) return err(OsError{ENOTDIR});
  return Unit{};
}

Result<AppendFile, OsError> AppendFile::open(const std::string& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return err(last_os_error());
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return err(last_os_error());
  return AppendFile(path, std::move(fd), static_cast<uint64_t>(st.st_size));
}

Result<Unit, OsError> AppendFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write that moved no bytes is retried with the same bytes.
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    // A short write advances both size_ and the view, and the loop sends the rest.
    size_ += static_cast<uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Unit{};
}

Result<Unit, OsError> AppendFile::start_anew() {
  // The old descriptor is closed first; if the re-open below fails, the object is left holding no
  // open file.
  fd_ = Fd();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return err(last_os_error());
  auto fresh = open(path_);
  if (!fresh) return err(fresh.error());
  *this = std::move(fresh.value());
  return Unit{};
}

}  // namespace halvex::platform
