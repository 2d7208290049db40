#include "core/delete/tree_changes.h"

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
