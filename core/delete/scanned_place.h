#pragma once
// Reaching a target in the place that was scanned: every folder from the scanned root down
// to it is opened relative to its parent, without following a link, and is neither a mount
// root nor on another device than the root. A mount made since the scan over a folder on the
// way keeps the path but changes the place; the path alone cannot tell.
#include <optional>
#include <string>
#include <string_view>

#include "core/delete/remove.h"
#include "core/delete/report.h"
#include "core/platform/fs.h"
#include "core/platform/no_links.h"
#include "core/tree/scan_tree.h"

namespace halvex {

// The scanned folder: its path and, when known, the folder the scan found there.
struct ScannedRoot {
  ScannedRoot(const std::string& path, std::optional<FileIdentity> identity = std::nullopt)
      : path(path), identity(identity) {}
  explicit ScannedRoot(const ScanTree& tree) : ScannedRoot(tree.root, tree.root_identity) {}
  std::string path;
  std::optional<FileIdentity> identity;
};

// Opens `folder` (the scanned `root` or a folder inside it) in the scanned place, for listing
// or as a base; the root itself must still be the folder that was scanned, when that is known. On a refusal adds one row naming `row_path` and returns nothing.
std::optional<platform::Fd> open_scanned_folder(const std::string& folder, const ScannedRoot& root,
                                                std::string_view row_path, DeleteReport& report,
                                                platform::DirAccess access = platform::DirAccess::base);

// Deletes the file or link `target`, whose metadata as checked before deleting is `meta`,
// through its folder opened in the scanned place; refused with one row when that place
// changed or the entry found there is not the one checked.
FileDeleted delete_file_in_scanned_place(const std::string& target, const ScannedRoot& root,
                                         const platform::Metadata& meta, DeleteReport& report);

}  // namespace halvex
