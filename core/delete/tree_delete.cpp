#include "core/delete/tree_delete.h"

#include <string>
#include <unordered_set>

#include "core/delete/checks.h"
#include "core/delete/folder_walk.h"
#include "core/delete/remove.h"
#include "core/platform/fs.h"

namespace halvex {

namespace {

bool is_live(const ScanTree& tree, NodeId id) { return id < tree.size() && !tree.nodes[id].removed; }

bool has_chosen_ancestor(const ScanTree& tree, NodeId id, const std::unordered_set<NodeId>& chosen) {
  for (NodeId p = tree.nodes[id].parent; p != kNoNode; p = tree.nodes[p].parent)
    if (chosen.contains(p)) return true;
  return false;
}

// Chosen ids in order, without those that no longer exist (a row each) and without those
// inside another chosen folder (whose deletion covers them).
std::vector<NodeId> choose(const ScanTree& tree, const std::vector<NodeId>& ids, DeleteReport& report) {
  std::unordered_set<NodeId> chosen;
  for (NodeId id : ids)
    if (is_live(tree, id)) chosen.insert(id);
  std::vector<NodeId> kept;
  for (NodeId id : ids) {
    if (!is_live(tree, id)) {
      report.failures.push_back(
          DeleteFailure{"#" + std::to_string(id), FailureReason::notFound, std::string(kNoLongerInScanMessage)});
      continue;
    }
    if (has_chosen_ancestor(tree, id, chosen)) continue;
    kept.push_back(id);
  }
  return kept;
}

void lower(uint64_t& value, uint64_t by) { value = value > by ? value - by : 0; }

// Takes what a deletion did off the tree: own sizes lowered, deleted folders removed, the
// charges of files with several names moved on to their remaining names, all re-summed.
void apply(ScanTree& tree, const TreeChanges& changes) {
  for (const FolderFreed& f : changes.freed) {
    lower(tree.nodes[f.row].own_bytes, f.bytes);
    lower(tree.nodes[f.row].own_files, f.files);
  }
  for (NodeId id : changes.removed) remove_subtree(tree, id);
  for (const LinkedNameGone& name : changes.linked_gone) forget_linked_name(tree, name.row, name.device, name.inode);
  if (!changes.linked_gone.empty() || !changes.removed.empty()) settle_linked_charges(tree);
  reaggregate(tree);
}

}  // namespace

namespace detail {
// The tree loses what the scan counted for the name, whatever the disk got back.
uint64_t record_deleted_name(const ScanTree& tree, NodeId folder, const platform::Metadata& meta,
                             TreeChanges& changes) {
  if (tree.linked.find(meta.device, meta.inode)) {
    changes.linked_gone.push_back({folder, meta.device, meta.inode});
    return 0;
  }
  return meta.kind == platform::EntryKind::link ? 0 : meta.allocated;
}
}  // namespace detail

std::string_view error_text(DeleteFileError error) {
  switch (error) {
    case DeleteFileError::FolderGone: return "this folder is no longer in the scan";
    case DeleteFileError::InvalidName: return "not a valid file name";
    case DeleteFileError::ConfirmationRequired:
      return "type the file name exactly to confirm deleting from a Critical folder";
  }
  return "not a valid file name";
}

bool delete_tree_node(const ScanTree& tree, NodeId id, const std::string& path, const DeleteContext& ctx,
                      DeleteReport& report, TreeChanges& changes) {
  detail::TreeRecord record{tree, changes};
  // The scanned folder itself may be a mount point; any folder below it must share its device.
  return detail::delete_folder(path, id, /*top_same_device=*/id != 0, ctx, report, &record);
}

DeleteReport delete_safe_folders(ScanTree& tree, const std::vector<NodeId>& ids, const DeleteContext& ctx) {
  DeleteReport report;
  const std::vector<NodeId> kept = choose(tree, ids, report);

  TreeChanges changes;
  for (NodeId id : kept) {
    if (ctx.cancel.load()) {
      report.cancelled = true;
      break;
    }
    const std::string path = node_path(tree, id);
    if (tree.nodes[id].rating != Rating::safe) {
      push_failure(report, path, FailureReason::notAllowed, kOnlySafeMessage);
      continue;
    }
    auto meta = check_before_delete(path, tree.root, ctx.protected_locations, report);
    if (!meta) continue;
    if (meta->kind != platform::EntryKind::folder) {
      push_failure(report, path, FailureReason::changedSinceScan, kNoLongerFolderMessage);
      continue;
    }
    delete_tree_node(tree, id, path, ctx, report, changes);
  }
  apply(tree, changes);
  return report;
}

Result<DeleteReport, DeleteFileError> delete_file_in_folder(ScanTree& tree, NodeId id, std::string_view name,
                                                            const std::optional<std::string>& confirm,
                                                            const ProtectedLocations& locations) {
  if (!is_live(tree, id)) return err(DeleteFileError::FolderGone);
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return err(DeleteFileError::InvalidName);
  if (tree.nodes[id].rating == Rating::critical && (!confirm || *confirm != name))
    return err(DeleteFileError::ConfirmationRequired);

  DeleteReport report;
  const std::string path = platform::join_path(node_path(tree, id), name);
  auto meta = check_before_delete(path, tree.root, locations, report);
  if (!meta) return report;
  if (meta->kind == platform::EntryKind::folder) {
    push_failure(report, path, FailureReason::notAllowed, kOnlyFilesMessage);
    return report;
  }
  if (meta->mount_root) {
    push_failure(report, path, FailureReason::notAllowed, kMountedFileMessage);
    return report;
  }
  const FileDeleted done = delete_one_file(path, *meta, report);
  if (done.deleted) {
    TreeChanges changes;
    changes.freed.push_back({detail::record_deleted_name(tree, id, *meta, changes), id, 1});
    apply(tree, changes);
  }
  return report;
}

}  // namespace halvex
