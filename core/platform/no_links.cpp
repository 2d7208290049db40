#include "core/platform/no_links.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

#include "core/platform/volume_rule.h"

namespace halvex::platform {

namespace {

constexpr int kBaseFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The subfolder `name` of `dir` as a base, its own entry not followed.
Result<Fd, OsError> open_child_dir(const Fd& dir, const std::string& name) {
  Fd next(::openat(dir.get(), name.c_str(), kBaseFlags));
  if (next.valid()) return next;
  const OsError error = last_os_error();
  // O_PATH with O_NOFOLLOW reports a link as "not a folder"; say what it is.
  struct stat st;
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return err(OsError{ELOOP});
  return err(error);
}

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
  Fd listing(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return err(last_os_error());
  return listing;
}

}  // namespace

Result<Fd, OsError> open_dir_without_links(const std::string& path, DirAccess access) {
  Fd dir(::open(path.starts_with('/') ? "/" : ".", kBaseFlags));
  if (!dir.valid()) return err(last_os_error());
  auto walked = for_each_component(path, [&](const std::string& part) -> Result<Unit, OsError> {
    auto next = open_child_dir(dir, part);
    if (!next) return err(next.error());
    dir = std::move(next).value();
    return Unit{};
  });
  if (!walked) return err(walked.error());
  return with_access(std::move(dir), access);
}

Result<Fd, OsError> open_dir_on_base_mount(const Fd& base, std::string_view relative, DirAccess access) {
  auto base_meta = metadata_of(base);
  if (!base_meta) return err(base_meta.error());
  Fd dir(::openat(base.get(), ".", kBaseFlags));
  if (!dir.valid()) return err(last_os_error());
  auto walked = for_each_component(relative, [&](const std::string& part) -> Result<Unit, OsError> {
    auto next = open_child_dir(dir, part);
    if (!next) return err(next.error());
    // A bind mount keeps the device of what it shows: only the mount-root flag gives it away.
    auto meta = metadata_of(*next);
    if (!meta) return err(meta.error());
    if (stays_on_volume(*meta, base_meta->device) != OnVolume::enter) return err(OsError{EXDEV});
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
