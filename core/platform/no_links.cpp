#include "core/platform/no_links.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace halvex::platform {

Result<Fd, OsError> open_dir_without_links(const std::string& path, DirAccess access) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd dir(::open(path.starts_with('/') ? "/" : ".", kFlags));
  if (!dir.valid()) return err(last_os_error());
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('/'), rest.size());
    const std::string part(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") return err(OsError{EINVAL});
    Fd next(::openat(dir.get(), part.c_str(), kFlags));
    if (!next.valid()) {
      const OsError error = last_os_error();
      // O_PATH with O_NOFOLLOW reports a link as "not a folder"; say what it is.
      struct stat st;
      if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return err(OsError{ELOOP});
      return err(error);
    }
    dir = std::move(next);
  }
  if (access == DirAccess::base) return dir;
  Fd listing(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return err(last_os_error());
  return listing;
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

Result<bool, OsError> is_mount_root(const Fd& dir) {
  struct statx stx;
  if (::statx(dir.get(), "", AT_EMPTY_PATH, 0, &stx) != 0) return err(last_os_error());
  return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace halvex::platform
