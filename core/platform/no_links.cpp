#include "core/platform/no_links.h"

#include <cerrno>
#include <string_view>
#include <vector>

namespace halvex::platform {

namespace {

// The names of `path` that lead down from where it starts ("/" or the working folder); a ".."
// component gives EINVAL.
Result<std::vector<std::string>, OsError> names_down(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    const size_t end = std::min(path.find('/'), path.size());
    std::string part(path.substr(0, end));
    path.remove_prefix(std::min(end + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") return err(OsError{EINVAL});
    names.push_back(std::move(part));
  }
  return names;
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
  auto names = names_down(path);
  if (!names) return err(names.error());
  auto start = open_dir(path.starts_with('/') ? "/" : ".", DirAccess::base);
  if (!start) return start;
  Fd dir = std::move(start).value();
  for (const std::string& name : *names) {
    auto next = open_dir_at(dir, name, DirAccess::base);
    if (!next) {
      // As in open_subfolder_without_link: a link in a folder's place is told as one.
      auto meta = metadata_at(dir, name, /*follow_links=*/false);
      return err(meta && meta->kind == EntryKind::link ? OsError{ELOOP} : next.error());
    }
    dir = std::move(next).value();
  }
  if (access == DirAccess::base) return dir;
  return open_dir_at(dir, ".", access);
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
