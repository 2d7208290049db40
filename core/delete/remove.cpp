#include "core/delete/remove.h"

namespace halvex {

namespace {

using platform::EntryKind;
using platform::Metadata;

// The rules of delete_one_file_at over a pair of removals of the entry itself (as a file, and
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

bool refused_read_only(const std::string& path, const Metadata& meta, DeleteReport& report) {
  if (!meta.read_only()) return false;
  push_failure(report, path, FailureReason::readOnly, kReadOnlyMessage);
  return true;
}

FileDeleted delete_one_file_at(const platform::Fd& dir, const std::string& name, const std::string& path,
                               const Metadata& meta, DeleteReport& report) {
  return delete_file_with(
      path, meta, report, [&] { return platform::remove_file_at(dir, name); },
      [&] { return platform::remove_empty_dir_at(dir, name); });
}

std::vector<FileDeleted> delete_files_at(const platform::Fd& dir, const std::vector<FileToDelete>& files,
                                         DeleteReport& report, RemovalPool& pool) {
  // Read-only files are not handed over: their rows come in their place below.
  std::vector<std::string> names;
  std::vector<size_t> handed;  // the index in `files` of each name
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].meta.read_only()) continue;
    names.push_back(files[i].name);
    handed.push_back(i);
  }
  auto errors = pool.remove_files(dir, names);
  std::vector<std::optional<platform::OsError>> error_of(files.size());
  for (size_t k = 0; k < handed.size(); ++k) error_of[handed[k]] = std::move(errors[k]);

  std::vector<FileDeleted> out;
  out.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const FileToDelete& f = files[i];
    out.push_back(delete_file_with(
        f.path, f.meta, report,
        [&]() -> Result<Unit, platform::OsError> {
          if (error_of[i]) return err(*error_of[i]);
          return Unit{};
        },
        [&] { return platform::remove_empty_dir_at(dir, f.name); }));
  }
  return out;
}

}  // namespace halvex
