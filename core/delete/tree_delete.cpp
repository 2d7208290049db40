#include "core/delete/tree_delete.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/delete/folder_deleter.h"
#include "core/delete/known_way.h"
#include "core/delete/remove.h"
#include "core/path_key.h"
#include "core/platform/dir_names.h"
#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex {

namespace {

bool has_chosen_ancestor(const ScanTree& tree, NodeId id, const std::unordered_set<NodeId>& chosen) {
  for (NodeId p = tree.nodes[id].parent; p != kNoNode; p = tree.nodes[p].parent)
    if (chosen.contains(p)) return true;
  return false;
}

size_t depth_of(const ScanTree& tree, NodeId id) {
  size_t depth = 0;
  for (NodeId p = tree.nodes[id].parent; p != kNoNode; p = tree.nodes[p].parent) ++depth;
  return depth;
}

// The chosen folders, each once, without those that no longer exist (a row each): first those
// inside no other chosen folder, in the order given; then those inside one, outer ones first.
// The deletion of the folder around one of those usually takes it along; when it did not
// (that folder was refused, kept before reaching it, or it was moved out of that folder since
// the scan), it is tried on its own, where the scan showed it.
struct Chosen {
  std::vector<NodeId> outer;
  std::vector<NodeId> inner;
};

Chosen choose(const ScanTree& tree, const std::vector<NodeId>& ids, DeleteReport& report) {
  std::unordered_set<NodeId> live;
  for (NodeId id : ids)
    if (is_live(tree, id)) live.insert(id);
  Chosen chosen;
  std::unordered_set<NodeId> taken;  // a folder chosen twice is deleted once
  for (NodeId id : ids) {
    if (!taken.insert(id).second) continue;
    if (!is_live(tree, id)) {
      report.failures.push_back(
          DeleteFailure{"#" + std::to_string(id), FailureReason::notFound, std::string(kNoLongerInScanMessage)});
      continue;
    }
    (has_chosen_ancestor(tree, id, live) ? chosen.inner : chosen.outer).push_back(id);
  }
  std::stable_sort(chosen.inner.begin(), chosen.inner.end(),
                   [&](NodeId a, NodeId b) { return depth_of(tree, a) < depth_of(tree, b); });
  return chosen;
}

// The tree folders that the deletions so far settled, as their walks recorded them: removed
// (under their own name or a new one) or kept with a row that names them. A chosen folder
// moved out of the folder around it since the scan is neither.
class Settled {
 public:
  explicit Settled(const TreeChanges& changes) : changes_(changes) {}

  bool contains(NodeId id) {
    for (; removed_seen_ < changes_.removed.size(); ++removed_seen_) settled_.insert(changes_.removed[removed_seen_]);
    for (; kept_seen_ < changes_.kept_named.size(); ++kept_seen_) settled_.insert(changes_.kept_named[kept_seen_]);
    return settled_.contains(id);
  }
 private:
  const TreeChanges& changes_;
  std::unordered_set<NodeId> settled_;
  size_t removed_seen_ = 0;
  size_t kept_seen_ = 0;
};

bool is_inside(const ScanTree& tree, NodeId node, NodeId folder) {
  for (NodeId n = node; n != kNoNode; n = tree.nodes[n].parent)
    if (n == folder) return true;
  return false;
}

// Whether the deletions so far deleted anything inside the tree folder `id`. Asked only once a
// deletion was stopped.
bool deleted_inside(const ScanTree& tree, NodeId id, const TreeChanges& changes) {
  return std::any_of(changes.freed.begin(), changes.freed.end(),
                     [&](const FolderFreed& f) { return f.files > 0 && is_inside(tree, f.row, id); }) ||
         std::any_of(changes.removed.begin(), changes.removed.end(),
                     [&](NodeId removed) { return removed != kNoNode && is_inside(tree, removed, id); });
}

// The way to folder `id`: from the scanned folder down, each folder known by the identity the
// scan found.
KnownWay tree_way(const ScanTree& tree, NodeId id) {
  KnownWay way{tree.root, tree.root_identity, {}, &kChangedSinceScan};
  for (NodeId n = id; n != 0 && n != kNoNode; n = tree.nodes[n].parent)
    way.steps.push_back({std::string(tree.name(n)), tree.identity(n)});
  std::reverse(way.steps.begin(), way.steps.end());
  return way;
}

// The real bytes of the name that the file list showed as `shown` in `folder`. The list shows
// names as lossy text, so an entry whose text is `shown` is the one meant, unless another
// shows the same text: then nothing, after a row. A text without U+FFFD can only be shown for
// the name of exactly those bytes.
std::optional<std::string> shown_name_on_disk(const KnownWay& folder_way, const std::string& folder,
                                              std::string_view shown, DeleteReport& report) {
  constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  const std::string path = platform::join_path(folder, shown);
  if (shown.find(kReplacement) == std::string_view::npos) return std::string(shown);
  auto dir = open_known_folder(folder_way, path, report, platform::DirAccess::listing);
  if (!dir) return std::nullopt;
  auto listing = platform::read_dir_names(*dir);
  if (!listing || listing->error) {
    push_io_failure(report, path, listing ? *listing->error : listing.error());
    return std::nullopt;
  }
  std::optional<std::string> found;
  for (std::string& name : listing->names) {
    if (lossy_text(name) != shown) continue;
    if (found) {
      push_failure(report, path, FailureReason::notAllowed, kSameShownNameMessage);
      return std::nullopt;
    }
    found = std::move(name);
  }
  // None: the name as given, which the checks then report missing.
  return found ? std::move(found) : std::string(shown);
}

// Deletes the chosen folder `id` when it and everything in it is Safe. A deletion stopped
// before it reaches the folder keeps it, and one stopped in it keeps what it had not deleted
// yet: a row says which (the report is then cancelled).
void delete_chosen(const ScanTree& tree, NodeId id, const DeleteContext& ctx, DeleteReport& report,
                   TreeChanges& changes, FolderIdentities& identities) {
  // Its one way in, from the scanned folder; the path only names it in rows.
  const KnownWay way = tree_way(tree, id);
  const std::string path = way.path();
  if (ctx.cancel.load()) {
    report.cancelled = true;
    push_kept(report, path, KeptReason::notReached, kNotReachedMessage);
    return;
  }
  if (tree.nodes[id].rating != Rating::safe) {
    push_failure(report, path, FailureReason::notAllowed, kOnlySafeMessage);
    return;
  }
  // The scan did not list it: what is there now was never shown.
  if (const auto why = tree.nodes[id].scan_issue()) {
    push_kept(report, path, kept_reason(*why), never_shown_text(*why, kChangedSinceScan));
    return;
  }
  // Checked once, on that way; the folder is then deleted as reached there.
  auto reached = reach_checked(way, path, ctx.protected_locations, LinkAtEnd::refused, report);
  if (!reached) {
    // Gone before the delete reached it: it leaves the tree as a deleted folder does, and
    // the report keeps its row.
    if (report.failures.back().reason == FailureReason::notFound) changes.removed.push_back(id);
    return;
  }
  if (reached->meta.kind != platform::EntryKind::folder) {
    push_failure(report, path, FailureReason::changedSinceShown, kNoLongerFolderMessage);
    return;
  }
  TreeRecorder recorder(tree, changes, identities);
  const size_t rows_before = report.failures.size();
  const uint64_t deleted_before = report.files_deleted + report.folders_deleted;
  const bool removed = delete_reached_folder(std::move(*reached), way, path, id, ctx, report, &recorder);
  if (!report.cancelled || removed) return;
  // Stopped in it: the walk names no folder it left unfinished, so the chosen one is named here,
  // unless a row of its own already says why it stays; partly deleted only when it was.
  const std::string text = lossy_text(path);
  const bool has_row = std::any_of(report.failures.begin() + static_cast<std::ptrdiff_t>(rows_before),
                                   report.failures.end(), [&](const DeleteFailure& f) { return f.path == text; });
  if (has_row) return;
  if (report.files_deleted + report.folders_deleted > deleted_before)
    push_kept(report, path, KeptReason::partlyDeleted, kPartlyDeletedMessage);
  else
    push_kept(report, path, KeptReason::notReached, kNotReachedMessage);
}

// A chosen folder that a stopped deletion did not try on its own: already settled by the
// deletion of a folder around it, left partly deleted by that one, or not reached at all.
void keep_after_stop(const ScanTree& tree, NodeId id, Settled& settled, const TreeChanges& changes,
                     DeleteReport& report) {
  if (settled.contains(id)) return;
  const std::string path = node_path(tree, id);
  if (deleted_inside(tree, id, changes))
    push_kept(report, path, KeptReason::partlyDeleted, kPartlyDeletedMessage);
  else
    push_kept(report, path, KeptReason::notReached, kNotReachedMessage);
}

}  // namespace

bool needs_name_typed(const TreeNode& folder) {
  return folder.rating == Rating::critical || folder.holds_not_counted || folder.not_counted_itself();
}

std::string_view error_text(DeleteFileError error) {
  switch (error) {
    case DeleteFileError::FolderGone: return "this folder is no longer in the scan";
    case DeleteFileError::InvalidName: return "not a valid file name";
    case DeleteFileError::ConfirmationRequired:
      return "type the file name exactly to confirm deleting from a Critical folder";
  }
  return "not a valid file name";
}

DeleteReport delete_safe_folders(ScanTree& tree, const std::vector<NodeId>& ids, const DeleteContext& ctx,
                                 const Rater& rater) {
  rater.rate(tree);
  DeleteReport report;
  const Chosen chosen = choose(tree, ids, report);

  TreeChanges changes;
  FolderIdentities identities(tree);
  Settled settled(changes);
  // Once stopped, every chosen folder not yet tried gets a row: the report names all it kept.
  for (NodeId id : chosen.outer) {
    if (report.cancelled)
      keep_after_stop(tree, id, settled, changes, report);
    else
      delete_chosen(tree, id, ctx, report, changes, identities);
  }
  for (NodeId id : chosen.inner) {
    if (report.cancelled)
      keep_after_stop(tree, id, settled, changes, report);
    else if (!settled.contains(id))
      delete_chosen(tree, id, ctx, report, changes, identities);
  }
  apply_tree_changes(tree, changes);
  return report;
}

Result<DeleteReport, DeleteFileError> delete_file_in_folder(ScanTree& tree, NodeId id, std::string_view name,
                                                            const std::optional<std::string>& confirm,
                                                            const ProtectedLocations& locations, const Rater& rater) {
  if (!is_live(tree, id)) return err(DeleteFileError::FolderGone);
  if (!is_plain_file_name(name)) return err(DeleteFileError::InvalidName);
  rater.rate(tree);
  if (needs_name_typed(tree.nodes[id]) && (!confirm || *confirm != name)) return err(DeleteFileError::ConfirmationRequired);

  DeleteReport report;
  const std::string folder = node_path(tree, id);
  if (tree.nodes[id].scan_issue() == ScanIssue::otherVolume) {
    push_kept(report, platform::join_path(folder, name), KeptReason::otherVolume, kOtherVolumeMessage);
    return report;
  }
  KnownWay way = tree_way(tree, id);
  const auto real_name = shown_name_on_disk(way, folder, name, report);
  if (!real_name) return report;
  const std::string path = platform::join_path(folder, *real_name);
  // Known by its name in the folder shown: a file put in its place since is the one deleted.
  // A link listed there is deleted itself, never what it leads to.
  way.steps.push_back({*real_name, std::nullopt});
  auto reached = reach_checked(way, path, locations, LinkAtEnd::deleted, report);
  if (!reached) return report;
  if (reached->meta.kind == platform::EntryKind::folder) {
    push_failure(report, path, FailureReason::notAllowed, kOnlyFilesMessage);
    return report;
  }
  const FileDeleted done = delete_one_file_at(reached->holder, reached->name, path, reached->meta, report);
  if (done.deleted) {
    TreeChanges changes;
    changes.freed.push_back({record_deleted_name(tree, id, reached->meta, changes), id, 1});
    apply_tree_changes(tree, changes);
  }
  return report;
}

}  // namespace halvex
