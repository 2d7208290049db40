#pragma once
// The primitives that remove one entry from disk. Permanent and never forced: nothing is
// retried, no permission is changed, and links are removed themselves and never followed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/delete/report.h"
#include "core/platform/fs.h"

namespace halvex {

inline constexpr std::string_view kReadOnlyMessage = "Marked read-only; not changed.";

struct FileDeleted {
  bool deleted = false;
  uint64_t bytes = 0;  // size on disk counted for it (0 for links)
};

// The last component of `path` when it names an entry that can be deleted; otherwise an
// invalid-argument row and nothing.
std::optional<std::string> deletable_name(const std::string& path, DeleteReport& report);

// Deletes one file or link whose metadata (read without following links) is `meta`, reached
// from the folder that holds it as that is now (known_way.h): the folders on the way are
// opened without following a link, one found there gives a changedSinceScan row, and an
// entry that is no longer the one `meta` describes is kept.
FileDeleted delete_one_file(const std::string& path, const platform::Metadata& meta, DeleteReport& report);

// delete_one_file for the entry `name` of the open folder `dir`; `path` names it in rows.
FileDeleted delete_one_file_at(const platform::Fd& dir, const std::string& name, const std::string& path,
                               const platform::Metadata& meta, DeleteReport& report);

}  // namespace halvex
