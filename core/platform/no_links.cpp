#include "core/platform/no_links.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>


namespace halvex::platform {

namespace {

constexpr int kBaseFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Calls fn(name) for each component of `path` that names a folder to step into; a ".."
// component gives EINVAL.
template <class Step>
Result<Unit, OsError> for_each_component(std::string_view path, Step&& step) {
  while (!path.empty()) {
    const size_t end = std::min(path.find('/'), path.size());
    const std::string part(path.substr(0, end));
    path.remove_prefix(std::min(end + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") return err(OsError{EINVAL});
    if (auto done = step(part); !done) return done;
  }
  return Unit{};
}

Result<Fd, OsError> with_access(Fd dir, DirAccess access) {
  if (access == DirAccess::base) return dir;
  return reopen_dir(dir, access);
}

}  // namespace

Result<Fd, OsError> open_subfolder_without_link(const Fd& dir, const std::string& name) {
  Fd next(::openat(dir.get(), name.c_str(), kBaseFlags));
  if (next.valid()) return next;
  const OsError error = last_os_error();
  // O_PATH with O_NOFOLLOW reports a link as "not a folder"; say what it is.
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return err(OsError{ELOOP});
  return err(error);
}

Result<Fd, OsError> reopen_dir(const Fd& dir, DirAccess access) {
  const int flags = access == DirAccess::listing ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : kBaseFlags;
  Fd again(::openat(dir.get(), ".", flags));
  if (!again.valid()) return err(last_os_error());
  return again;
}

Result<Fd, OsError> open_dir_without_links(const std::string& path, DirAccess access) {
  Fd dir(::open(path.starts_with('/') ? "/" : ".", kBaseFlags));
  if (!dir.valid()) return err(last_os_error());
  auto walked = for_each_component(path, [&](const std::string& part) -> Result<Unit, OsError> {
    auto next = open_subfolder_without_link(dir, part);
    if (!next) return err(next.error());
    dir = std::move(next).value();
    return Unit{};
  });
  if (!walked) return err(walked.error());
  return with_access(std::move(dir), access);
}

Result<Fd, OsError> open_parent_without_links(const std::string& path) {
  const std::string parent = parent_path(path);
  return open_dir_without_links(parent.empty() ? "." : parent);
}

Result<Metadata, OsError> metadata_without_links(const std::string& path) {
  const std::string name = file_name(path);
  if (name.empty()) return metadata(path, /*follow_links=*/false);  // "/" itself
  auto dir = open_parent_without_links(path);
  if (!dir) return err(dir.error());
  return metadata_at(*dir, name, /*follow_links=*/false);
}

}  // namespace halvex::platform
