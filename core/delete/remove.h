#pragma once
// The primitives that remove things from disk. Permanent and never forced: nothing is
// retried, no permission is changed, links are removed themselves and never followed, a
// folder on another device is never entered, and a folder that still holds anything is kept.
#include <cstdint>
#include <string>

#include "core/delete/delete_context.h"
#include "core/delete/report.h"
#include "core/platform/fs.h"

namespace halvex {

inline constexpr std::string_view kReadOnlyMessage = "Marked read-only; not changed.";
inline constexpr std::string_view kFolderKeptMessage = "Some items inside could not be deleted, so the folder was kept.";

struct FileDeleted {
  bool deleted = false;
  uint64_t bytes = 0;  // size on disk counted for it (0 for links)
};

// Deletes one file or link whose metadata (read without following links) is `meta`. The
// folders on the way are opened without following a link; one found there gives a
// changedSinceScan row and nothing is removed.
FileDeleted delete_one_file(const std::string& path, const platform::Metadata& meta, DeleteReport& report);

// Deletes a folder with everything inside it; true when the folder itself was removed.
// Adds no row for a folder it keeps because of something inside: the caller reports that.
bool delete_dir_recursive(const std::string& path, const DeleteContext& ctx, DeleteReport& report);

// Deletes one path of either kind after check_before_delete against `root`; a folder that is
// kept gets one row saying so unless a row about the folder itself already says why.
DeleteReport delete_path_checked(const std::string& path, const std::string& root, const DeleteContext& ctx);

}  // namespace halvex
