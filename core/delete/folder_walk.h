#pragma once
// Deleting a folder with everything in it: the one walk behind every folder deletion, and the
// deletions of a path of either kind built on it. A folder on another device, or any mount
// point, is never entered, and a folder that still holds anything is kept.
#include <string>
#include <string_view>

#include "core/delete/delete_context.h"
#include "core/delete/report.h"
#include "core/delete/tree_changes.h"
#include "core/platform/fs.h"
#include "core/tree/scan_tree.h"

namespace halvex {

inline constexpr std::string_view kFolderKeptMessage = "Some items inside could not be deleted, so the folder was kept.";

// Where a walk over folders the scan tree knows records what it freed and removed.
struct TreeRecord {
  const ScanTree& tree;
  TreeChanges& changes;
};

// Deletes the folder at `path`, whose parent folder is open as `parent`, with everything in
// it. With `tree`, `node` is that folder's id
// and tree folders report themselves (Safe-delete semantics); a subfolder the tree does not
// know, or a walk without `tree`, follows delete_dir_recursive. `top_same_device` also keeps
// the folder itself from being entered when it lies on another device than its parent.
bool delete_folder(platform::Fd parent, const std::string& path, NodeId node, bool top_same_device,
                   const DeleteContext& ctx, DeleteReport& report, TreeRecord* tree);

// Deletes a folder with everything inside it; true when the folder itself was removed.
// Adds no row for a folder it keeps because of something inside: the caller reports that.
bool delete_dir_recursive(const std::string& path, const DeleteContext& ctx, DeleteReport& report);

// Deletes one path of either kind after check_before_delete against `root`; a folder that is
// kept gets one row saying so unless a row about the folder itself already says why.
DeleteReport delete_path_checked(const std::string& path, const std::string& root, const DeleteContext& ctx);

}  // namespace halvex
