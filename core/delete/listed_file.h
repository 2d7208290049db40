#pragma once
// Deleting a file that a list made below a folder showed (a duplicate copy), after the caller
// has read it: the one way in of every deletion, then the caller's own test on the file opened
// there, then the removal of the name that still holds that very file.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/delete/known_way.h"
#include "core/delete/protected_locations.h"
#include "core/delete/report.h"
#include "core/delete/tree_changes.h"
#include "core/types.h"

namespace halvex {

// A file as a list showed it: below `root` (as the list found it), at `path`, as `identity`.
struct ListedFile {
  const std::string& root;
  std::optional<FileIdentity> root_identity;
  const std::string& path;
  FileIdentity identity;
};

// Whether the file opened where the list showed it may be deleted; may read it.
using FileWanted = std::function<bool(const OpenedFile&)>;

// Deletes `file` when every check before deleting passes (open_known_file, with `texts` for
// the rows and `folder_message` for a folder found there), it is still the file listed,
// `wanted` says yes, and its name, after that, still holds it. Otherwise one row: outside the
// root (guarded), or changed since it was listed. A file deleted is noted in `names` by the
// folder it was removed from. True when it was deleted.
bool delete_listed_file(const ListedFile& file, const ChangedTexts& texts, std::string_view folder_message,
                        const ProtectedLocations& locations, const FileWanted& wanted, DeleteReport& report,
                        std::vector<NameDeleted>& names);

}  // namespace halvex
