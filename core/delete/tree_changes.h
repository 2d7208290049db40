#pragma once
// What a deletion did to the folders the scan knows: recorded while it runs, applied to the
// tree once it ends.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/platform/fs.h"
#include "core/tree/scan_tree.h"

namespace halvex {

// What was deleted directly inside one tree folder (not inside its subfolders): the files and
// links, and the bytes the scan counted for those that are not in the tree's linked files.
struct FolderFreed {
  uint64_t bytes = 0;
  NodeId row = 0;
  uint64_t files = 0;
};

// A deleted name, directly inside tree folder `row`, of a file the scan met with several names.
struct LinkedNameGone {
  NodeId row = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};

struct TreeChanges {
  std::vector<FolderFreed> freed;  // in the order the folders ended
  // In the order of removal (inner folders first); a tree folder met under a new name (renamed
  // within the folder being deleted) is among them, known by its identity.
  std::vector<NodeId> removed;
  std::vector<NodeId> kept_named;  // tree folders kept, each named by a row
  std::vector<LinkedNameGone> linked_gone;
};

// Records a name deleted directly in tree folder `folder`, as the tree counted it: a name of one
// of its linked files goes to `changes` (its charge may move on); for any other name, returns
// the bytes the scan counted (its allocation, 0 for a link), which the folder loses.
uint64_t record_deleted_name(const ScanTree& tree, NodeId folder, const platform::Metadata& meta,
                             TreeChanges& changes);

// The folders of a tree by the identity the scan found, to tell where a folder met under a new
// name came from. Built on first use: a deletion that meets only folders it knows by name
// never pays for it.
class FolderIdentities {
 public:
  explicit FolderIdentities(const ScanTree& tree) : tree_(tree) {}
  // The folder of the tree that the scan found as `identity`, or kNoNode: a live one, or one
  // the scan did not list (another volume, say) whatever became of it.
  NodeId find(const FileIdentity& identity);

 private:
  const ScanTree& tree_;
  std::vector<std::pair<uint64_t, NodeId>> by_inode_;  // sorted once built
  bool built_ = false;
};

// What a walk over folders of the tree learns from it (each folder by its id, as the scan found
// it) and records into `changes`. A known folder reports itself when it is kept and reports the
// errors of its entries; a folder the tree does not know (created since the scan) is deleted
// quietly, its parent reporting it kept.
class TreeRecorder {
 public:
  // What a folder met under a name that no known folder holds was when it was shown, told by
  // its identity.
  struct Seen {
    enum Kind : uint8_t {
      nothing,      // not shown: new since the scan
      inside,       // a folder inside the one being deleted, renamed within it
      elsewhere,    // a known folder from outside the one being deleted, moved in
      never_shown,  // a folder whose inside was never shown, for the reason `why`
    } kind = nothing;
    ScanIssue why = ScanIssue::other;
  };

  TreeRecorder(const ScanTree& tree, TreeChanges& changes, FolderIdentities& identities)
      : tree_(tree), changes_(changes), identities_(identities) {}
  // Calls add(name, id) for each subfolder of `folder`.
  template <class F>
  void for_each_child(NodeId folder, F&& add) const {
    tree_.for_each_child(folder, [&](NodeId child) { add(tree_.name(child), child); });
  }
  // The folder `id` as the scan found it; none for a tree not walked.
  std::optional<FileIdentity> identity(NodeId id) const { return tree_.identity(id); }
  // Why what is inside folder `id` was never shown: the scan did not list it (another volume,
  // unreadable, or reached after the scan was stopped), so it is neither entered nor deleted.
  // None for a folder that was listed.
  std::optional<ScanIssue> why_never_shown(NodeId id) const { return tree_.nodes[id].scan_issue(); }
  // What the folder of identity `identity`, met under a new name in a walk that deletes
  // folder `top`, was when it was shown.
  Seen seen_as(const FileIdentity& identity, NodeId top);
  // A name deleted directly inside `folder`; returns the bytes it took from it.
  uint64_t name_deleted(NodeId folder, const platform::Metadata& meta);
  // `folder` is done with: what was deleted directly inside it.
  void folder_ended(NodeId folder, uint64_t bytes, uint64_t files);
  // A folder was removed: `folder` when the walk knew it by its name, else kNoNode; `identity`
  // is what it was when it was entered.
  void folder_removed(NodeId folder, const FileIdentity& identity);
  // `folder` was kept, and a row names it.
  void folder_kept(NodeId folder) { changes_.kept_named.push_back(folder); }

 private:
  const ScanTree& tree_;
  TreeChanges& changes_;
  FolderIdentities& identities_;
};

// A name deleted outside a walk of the tree (a duplicate copy): the folder it was removed from,
// by identity, and the file as it was read right before.
struct NameDeleted {
  FileIdentity folder;
  platform::Metadata meta;
};

// Takes names that another deletion removed off the tree, each from the live folder the scan
// found with that identity (a folder the tree does not know never counted it), then re-sums.
void take_off_names_deleted(ScanTree& tree, const std::vector<NameDeleted>& names);

// Takes what a deletion did off the tree: own sizes lowered, deleted folders removed, the
// charges of files with several names moved on to their remaining names, all re-summed.
void apply_tree_changes(ScanTree& tree, const TreeChanges& changes);

}  // namespace halvex
