#include "core/delete/tree_changes.h"

#include "core/tree/linked_charges.h"

namespace halvex {

namespace {
void lower(uint64_t& value, uint64_t by) { value = value > by ? value - by : 0; }
}  // namespace

// The tree loses what the scan counted for the name, whatever the disk got back.
uint64_t record_deleted_name(const ScanTree& tree, NodeId folder, const platform::Metadata& meta,
                             TreeChanges& changes) {
  if (tree.linked.find(meta.device, meta.inode)) {
    changes.linked_gone.push_back({folder, meta.device, meta.inode});
    return 0;
  }
  return meta.kind == platform::EntryKind::link ? 0 : meta.allocated;
}

void TreeRecorder::for_each_known_child(NodeId folder,
                                        const std::function<void(std::string_view, NodeId)>& add) const {
  tree_.for_each_child(folder, [&](NodeId child) { add(tree_.name(child), child); });
}

bool TreeRecorder::left_as_other_volume(NodeId id) const {
  return tree_.nodes[id].scan_issue() == ScanIssue::otherVolume;
}

uint64_t TreeRecorder::name_deleted(NodeId folder, const platform::Metadata& meta) {
  return record_deleted_name(tree_, folder, meta, changes_);
}

void TreeRecorder::folder_ended(NodeId folder, uint64_t bytes, uint64_t files) {
  changes_.freed.push_back(FolderFreed{bytes, folder, files});
}

void apply_tree_changes(ScanTree& tree, const TreeChanges& changes) {
  for (const FolderFreed& f : changes.freed) {
    lower(tree.nodes[f.row].own_bytes, f.bytes);
    lower(tree.nodes[f.row].own_files, f.files);
  }
  for (NodeId id : changes.removed) remove_subtree(tree, id);
  for (const LinkedNameGone& name : changes.linked_gone) forget_linked_name(tree, name.row, name.device, name.inode);
  if (!changes.linked_gone.empty() || !changes.removed.empty()) settle_linked_charges(tree);
  reaggregate(tree);
}

}  // namespace halvex
