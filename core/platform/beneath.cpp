#include "core/platform/beneath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace halvex::platform {

namespace {

constexpr uint64_t kResolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;

// Where openat2 is missing, one component at a time without following a link. Mount points
// are then not refused here; callers that walk judge them from the listing.
Result<Fd, OsError> open_by_components(int base, std::string_view relative, int flags) {
  std::vector<std::string> parts;
  while (!relative.empty()) {
    const size_t end = std::min(relative.find('/'), relative.size());
    std::string part(relative.substr(0, end));
    relative.remove_prefix(std::min(end + 1, relative.size()));
    if (part == "..") return err(OsError{EXDEV});
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
  }
  if (parts.empty()) parts.emplace_back(".");
  Fd current;
  int dir = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    const int step_flags = (i + 1 == parts.size() ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC;
    Fd next(::openat(dir, parts[i].c_str(), step_flags));
    if (!next.valid()) return err(last_os_error());
    current = std::move(next);
    dir = current.get();
  }
  return current;
}

// One openat2 call for a path shorter than PATH_MAX.
Result<Fd, OsError> open_step(int base, const std::string& relative, int flags, uint64_t resolve = kResolve) {
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = resolve;
  const long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return Fd(static_cast<int>(fd));
  if (errno == ENOSYS) return open_by_components(base, relative, flags);
  return err(last_os_error());
}

// `relative` (shorter than PATH_MAX) inside `base` with the open(2) `flags`, its links
// followed as `links` says.
Result<Fd, OsError> open_inside(const Fd& base, std::string_view relative, int flags, InsideLinks links) {
  if (relative.empty()) relative = ".";
  if (relative.find('\0') != std::string_view::npos) return err(OsError{EINVAL});
  const uint64_t resolve = RESOLVE_NO_MAGICLINKS | (links == InsideLinks::beneath ? RESOLVE_BENEATH | RESOLVE_NO_XDEV
                                                                                    : RESOLVE_IN_ROOT);
  return open_step(base.get(), std::string(relative), flags, resolve);
}

}  // namespace

Result<Fd, OsError> open_beneath(const Fd& base, std::string_view relative, int flags) {
  if (relative.empty()) relative = ".";
  if (relative.find('\0') != std::string_view::npos) return err(OsError{EINVAL});
  Fd step;
  int dir = base.get();
  // Cut at separators into pieces that each fit in PATH_MAX; the folders on the way are
  // opened only as bases for the next piece.
  while (relative.size() >= PATH_MAX) {
    size_t cut = relative.rfind('/', PATH_MAX - 1);
    if (cut == std::string_view::npos || cut == 0) return err(OsError{ENAMETOOLONG});
    auto next = open_step(dir, std::string(relative.substr(0, cut)), O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (!next) return next;
    step = std::move(next).value();
    dir = step.get();
    relative.remove_prefix(cut + 1);
  }
  return open_step(dir, std::string(relative), flags | O_NOFOLLOW);
}

Result<Fd, OsError> open_dir_inside(const Fd& base, std::string_view relative, InsideLinks links) {
  return open_inside(base, relative, O_RDONLY | O_DIRECTORY, links);
}

Result<Fd, OsError> open_regular_file_inside(const Fd& base, std::string_view relative, InsideLinks links) {
  return only_regular_file(open_inside(base, relative, content_read_flags(), links));
}

Result<Fd, OsError> open_listed_file_beneath(const Fd& base, std::string_view relative, uint64_t device,
                                             uint64_t inode) {
  auto file = open_beneath(base, relative, content_read_flags());
  if (!file) return file;
  // One look at the open file tells both its type and whether it is the one listed.
  auto meta = metadata_of(*file);
  if (!meta) return err(meta.error());
  if (!S_ISREG(meta->mode)) return err(OsError{EINVAL});
  if (meta->device != device || meta->inode != inode) return err(OsError{ESTALE});
  return file;
}

}  // namespace halvex::platform
