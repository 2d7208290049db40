#include "core/platform/dir_names.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace halvex::platform {

namespace {
struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};
}  // namespace

Result<DirNames, OsError> read_dir_names(const Fd& dir) {
  // A duplicate shares the file offset, so the listing is rewound before reading.
  Fd copy(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return err(last_os_error());
  std::unique_ptr<DIR, CloseDir> stream(::fdopendir(copy.get()));
  if (!stream) return err(last_os_error());
  copy.release();  // now owned by the stream
  ::rewinddir(stream.get());

  DirNames out;
  for (;;) {
    errno = 0;
    const struct dirent* e = ::readdir(stream.get());
    if (e == nullptr) {
      if (errno != 0) out.error = last_os_error();
      break;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    out.names.emplace_back(n);
  }
  return out;
}

}  // namespace halvex::platform
