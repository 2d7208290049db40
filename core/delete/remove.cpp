#include "core/delete/remove.h"

#include <algorithm>
#include <cerrno>

#include "core/delete/checks.h"
#include "core/delete/folder_walk.h"
#include "core/platform/no_links.h"
#include "core/text.h"
#include "core/types.h"

namespace halvex {

namespace {

using platform::EntryKind;
using platform::Metadata;

bool refused_read_only(const std::string& path, const Metadata& meta, DeleteReport& report) {
  if (!meta.read_only()) return false;
  push_failure(report, path, FailureReason::readOnly, kReadOnlyMessage);
  return true;
}

// The rules of delete_one_file over a pair of removals of the entry itself (as a file, and
// as an empty folder).
template <class RemoveFile, class RemoveDir>
FileDeleted delete_file_with(const std::string& path, const Metadata& meta, DeleteReport& report,
                             RemoveFile remove_file, RemoveDir remove_dir) {
  if (refused_read_only(path, meta, report)) return {};
  if (meta.kind == EntryKind::link) {
    if (auto first = remove_file(); !first) {
      if (!remove_dir()) {
        push_io_failure(report, path, first.error());
        return {};
      }
    }
    ++report.files_deleted;
    return {true, 0};
  }
  // Removing one name of a file that has others gives nothing back to the disk.
  const uint64_t bytes = meta.links > 1 ? 0 : meta.allocated;
  if (auto gone = remove_file(); !gone) {
    push_io_failure(report, path, gone.error());
    return {};
  }
  report.bytes_freed += bytes;
  ++report.files_deleted;
  return {true, bytes};
}

}  // namespace

FileDeleted delete_one_file(const std::string& path, const Metadata& meta, DeleteReport& report) {
  if (refused_read_only(path, meta, report)) return {};
  // Removed relative to its folder opened without links, so that a folder on the way that
  // became a link since the checks cannot send the removal elsewhere.
  const auto name = detail::entry_name(path, report);
  if (!name) return {};
  auto dir = platform::open_parent_without_links(path);
  if (!dir) {
    detail::push_open_failure(report, path, dir.error());
    return {};
  }
  return detail::delete_one_file_at(*dir, *name, path, meta, report);
}

namespace detail {
std::optional<std::string> entry_name(const std::string& path, DeleteReport& report) {
  std::string name = platform::file_name(path);
  if (!name.empty() && name != "." && name != "..") return name;
  push_io_failure(report, path, platform::OsError{EINVAL});
  return std::nullopt;
}

void push_open_failure(DeleteReport& report, const std::string& path, const platform::OsError& error) {
  if (error.code == ELOOP)
    push_failure(report, path, FailureReason::changedSinceScan, kLinkOnTheWayMessage);
  else
    push_io_failure(report, path, error);
}

FileDeleted delete_one_file_at(const platform::Fd& dir, const std::string& name, const std::string& path,
                               const Metadata& meta, DeleteReport& report) {
  return delete_file_with(
      path, meta, report, [&] { return platform::remove_file_at(dir, name); },
      [&] { return platform::remove_empty_dir_at(dir, name); });
}
}  // namespace detail

bool delete_dir_recursive(const std::string& path, const DeleteContext& ctx, DeleteReport& report) {
  if (!detail::entry_name(path, report)) return false;
  // The folders on the way were checked to be no links; opening them without following one
  // keeps it so if any was replaced since.
  auto parent = platform::open_parent_without_links(path);
  if (!parent) {
    detail::push_open_failure(report, path, parent.error());
    return false;
  }
  return detail::delete_folder(std::move(parent).value(), path, kNoNode, /*top_same_device=*/true, ctx, report,
                               nullptr);
}

DeleteReport delete_path_checked(const std::string& path, const std::string& root, const DeleteContext& ctx) {
  DeleteReport report;
  auto meta = check_before_delete(path, root, ctx.protected_locations, report);
  if (!meta) return report;
  if (meta->kind != EntryKind::folder) {
    delete_one_file(path, *meta, report);
    return report;
  }
  if (delete_dir_recursive(path, ctx, report) || report.cancelled) return report;
  const std::string text = lossy_text(path);
  const bool folder_has_row = std::any_of(report.failures.begin(), report.failures.end(),
                                          [&](const DeleteFailure& f) { return f.path == text; });
  if (!folder_has_row) push_failure(report, path, FailureReason::notEmpty, kFolderKeptMessage);
  return report;
}

}  // namespace halvex
