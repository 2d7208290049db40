#include "core/platform/no_links.h"

#include <cerrno>
#include <string_view>

#include "core/platform/volume_rule.h"

namespace halvex::platform {

namespace {

// The subfolder `name` of `dir` as a base, its own entry not followed; a link there fails
// with ELOOP, which names it for what it is (opening it reports "not a folder").
Result<Fd, OsError> step_into(const Fd& dir, const std::string& name) {
  auto next = open_dir_at(dir, name, DirAccess::base);
  if (next) return next;
  auto meta = metadata_at(dir, name, /*follow_links=*/false);
  if (meta && meta->kind == EntryKind::link) return err(OsError{ELOOP});
  return next;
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
  return open_dir_at(dir, ".", access);
}

}  // namespace

Result<Fd, OsError> open_dir_without_links(const std::string& path, DirAccess access) {
  auto start = open_dir(path.starts_with('/') ? "/" : ".", DirAccess::base);
  if (!start) return start;
  Fd dir = std::move(start).value();
  auto walked = for_each_component(path, [&](const std::string& part) -> Result<Unit, OsError> {
    auto next = step_into(dir, part);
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
  auto start = open_dir_at(base, ".", DirAccess::base);
  if (!start) return start;
  Fd dir = std::move(start).value();
  auto walked = for_each_component(relative, [&](const std::string& part) -> Result<Unit, OsError> {
    auto next = step_into(dir, part);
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
