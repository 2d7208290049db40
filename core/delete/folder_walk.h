#pragma once
// Internal to the deletion module: the one folder-deleting walk behind delete_dir_recursive
// and delete_tree_node, and the descriptor-relative file removal it uses.
#include <optional>
#include <string>
#include <vector>

#include "core/delete/delete_context.h"
#include "core/delete/remove.h"
#include "core/delete/report.h"
#include "core/delete/tree_delete.h"
#include "core/platform/fs.h"
#include "core/tree/scan_tree.h"

namespace halvex::detail {

// delete_one_file for the entry `name` of the open folder `dir`; `path` names it in rows.
FileDeleted delete_one_file_at(const platform::Fd& dir, const std::string& name, const std::string& path,
                               const platform::Metadata& meta, DeleteReport& report);

// The last component of `path` when it names an entry that can be deleted; otherwise an
// EINVAL row and nothing.
std::optional<std::string> entry_name(const std::string& path, DeleteReport& report);

// A row for a folder on the way that could not be opened: a link found there since the
// checks is a change since the scan, any other error is reported as it is.
void push_open_failure(DeleteReport& report, const std::string& path, const platform::OsError& error);

// Records a name deleted directly in tree folder `folder`, as the tree counted it: a name of one
// of its linked files goes to `changes` (its charge may move on); for any other name, returns
// the bytes the scan counted (its allocation, 0 for a link), which the folder loses.
uint64_t record_deleted_name(const ScanTree& tree, NodeId folder, const platform::Metadata& meta,
                             TreeChanges& changes);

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

}  // namespace halvex::detail
