#include "core/delete/tree_changes.h"

#include <algorithm>

#include "core/tree/linked_charges.h"

namespace halvex {

// The tree loses what the scan counted for the name, whatever the disk got back.
uint64_t record_deleted_name(const ScanTree& tree, NodeId folder, const platform::Metadata& meta,
                             TreeChanges& changes) {
  if (tree.linked.find(meta.device, meta.inode)) {
    changes.linked_gone.push_back({folder, meta.device, meta.inode});
    return 0;
  }
  return meta.kind == platform::EntryKind::link ? 0 : meta.allocated;
}

NodeId FolderIdentities::find(const FileIdentity& identity) {
  if (!tree_.root_identity || identity.device != tree_.root_identity->device) return kNoNode;
  if (!built_) {
    by_inode_.reserve(tree_.size());
    for (NodeId id = 0; id < tree_.size(); ++id)
      // A folder the scan did not list (left as another volume, unread, or reached after a
      // stop) stays known whatever became of the folders above it: what lay inside it was
      // never shown, wherever it went.
      if (!tree_.nodes[id].removed || tree_.nodes[id].scan_issue())
        by_inode_.emplace_back(tree_.nodes[id].inode, id);
    std::sort(by_inode_.begin(), by_inode_.end());
    built_ = true;
  }
  auto it = std::lower_bound(by_inode_.begin(), by_inode_.end(), std::pair<uint64_t, NodeId>(identity.inode, 0));
  return it != by_inode_.end() && it->first == identity.inode ? it->second : kNoNode;
}

TreeRecorder::Seen TreeRecorder::seen_as(const FileIdentity& identity, NodeId top) {
  const NodeId found = identities_.find(identity);
  if (found == kNoNode) return {};
  if (const auto why = why_never_shown(found)) return {Seen::never_shown, *why};
  for (NodeId n = found; n != kNoNode; n = tree_.nodes[n].parent)
    if (n == top) return {Seen::inside};
  return {Seen::elsewhere};
}

uint64_t TreeRecorder::name_deleted(NodeId folder, const platform::Metadata& meta) {
  return record_deleted_name(tree_, folder, meta, changes_);
}

void TreeRecorder::folder_ended(NodeId folder, uint64_t bytes, uint64_t files) {
  changes_.freed.push_back(FolderFreed{bytes, folder, files});
}

void TreeRecorder::folder_removed(NodeId folder, const FileIdentity& identity) {
  // Met under a new name, it was entered only when it was new since the scan or renamed within
  // the folder being deleted (seen_as).
  if (folder == kNoNode) folder = identities_.find(identity);
  if (folder != kNoNode) changes_.removed.push_back(folder);
}

void apply_tree_changes(ScanTree& tree, const TreeChanges& changes) {
  for (const FolderFreed& f : changes.freed) {
    take_off(tree.nodes[f.row].own_bytes, f.bytes);
    take_off(tree.nodes[f.row].own_files, f.files);
  }
  for (NodeId id : changes.removed) remove_subtree(tree, id);
  for (const LinkedNameGone& name : changes.linked_gone) forget_linked_name(tree, name.row, name.device, name.inode);
  if (!changes.linked_gone.empty() || !changes.removed.empty()) settle_linked_charges(tree);
  reaggregate(tree);
}

void take_off_names_deleted(ScanTree& tree, const std::vector<NameDeleted>& names) {
  if (names.empty()) return;
  FolderIdentities identities(tree);
  TreeChanges changes;
  for (const NameDeleted& name : names) {
    const NodeId folder = identities.find(name.folder);
    // Only folders the scan entered counted files.
    if (!is_live(tree, folder) || tree.nodes[folder].scan_issue()) continue;
    changes.freed.push_back({record_deleted_name(tree, folder, name.meta, changes), folder, 1});
  }
  apply_tree_changes(tree, changes);
}

}  // namespace halvex
