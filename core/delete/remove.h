#pragma once
// The primitives that remove one entry from disk. Permanent and never forced: nothing is
// retried, no permission is changed, and links are removed themselves and never followed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/delete/removal_pool.h"
#include "core/delete/report.h"
#include "core/platform/fs.h"

namespace halvex {

inline constexpr std::string_view kReadOnlyMessage = "Marked read-only; not changed.";

struct FileDeleted {
  bool deleted = false;
  uint64_t bytes = 0;  // size on disk counted for it (0 for links)
};

// Whether `meta` is marked read-only, which is never changed: then a readOnly row for `path`.
bool refused_read_only(const std::string& path, const platform::Metadata& meta, DeleteReport& report);

// Deletes the file or link `name` of the open folder `dir`, whose metadata (read without
// following links) is `meta`; `path` names it in rows.
FileDeleted delete_one_file_at(const platform::Fd& dir, const std::string& name, const std::string& path,
                               const platform::Metadata& meta, DeleteReport& report);

// A file or link of an open folder, with its metadata as read without following links;
// `path` names it in rows.
struct FileToDelete {
  std::string name;
  std::string path;
  platform::Metadata meta;
};

// delete_one_file_at for each of `files` of the open folder `dir`, with up to
// kRemovalsInFlight removals at once on `pool`: the same results and rows, in the order of
// `files`.
std::vector<FileDeleted> delete_files_at(const platform::Fd& dir, const std::vector<FileToDelete>& files,
                                         DeleteReport& report, RemovalPool& pool);

}  // namespace halvex
