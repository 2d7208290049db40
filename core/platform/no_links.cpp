#include "core/platform/no_links.h"

#include <cerrno>
#include <string_view>

namespace halvex::platform {

namespace {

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
  auto next = open_dir_at(dir, name, DirAccess::base);
  if (next) return next;
  // Opened as a base without following, a link reports "not a folder"; say what it is.
  auto meta = metadata_at(dir, name, /*follow_links=*/false);
  if (meta && meta->kind == EntryKind::link) return err(OsError{ELOOP});
  return next;
}

Result<Fd, OsError> reopen_dir(const Fd& dir, DirAccess access) { return open_dir_at(dir, ".", access); }

Result<Fd, OsError> open_dir_without_links(const std::string& path, DirAccess access) {
  auto start = open_dir(path.starts_with('/') ? "/" : ".", DirAccess::base);
  if (!start) return start;
  Fd dir = std::move(start).value();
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
