#include "core/delete/folder_deleter.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/delete/remove.h"
#include "core/delete/tree_changes.h"
#include "core/platform/dir_names.h"
#include "core/platform/volume_rule.h"
#include "core/text.h"

namespace halvex {

namespace {

using platform::EntryKind;
using platform::Fd;
using platform::Metadata;

inline constexpr std::string_view kMovedMessage = "It was moved while it was being deleted.";
// The most files of one folder handed to the removal pool at once.
inline constexpr size_t kFilesPerBatch = 64;

// One folder being emptied. No descriptor is kept per level, so the depth of the tree bears
// neither on the call stack nor on the number of open files.
struct Frame {
  std::string name;         // inside the parent folder
  size_t parent_path_len = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::vector<std::string> names;
  size_t next = 0;
  NodeId node = kNoNode;  // kNoNode: a folder the tree does not know (or a walk without one)
  std::unordered_map<std::string_view, NodeId> children;
  bool complete = true;
  uint64_t freed_bytes = 0;
  uint64_t freed_files = 0;
};

// What a folder about to be entered must be: the folder shown, when it was, and where.
struct Expected {
  bool shown = false;                    // it was shown: it must still be `identity` (none: unknown)
  std::optional<FileIdentity> identity;
  std::optional<uint64_t> volume;        // the device it must be on, and no mount point
};

enum class Entered { yes, failed, removed };

class FolderDeleter {
 public:
  // `left_out` is sorted.
  FolderDeleter(const DeleteContext& ctx, DeleteReport& report, TreeRecorder* tree,
                const std::vector<FileIdentity>& left_out, const ChangedTexts& texts)
      : ctx_(ctx), report_(report), tree_(tree), left_out_(left_out), texts_(texts) {}

  bool run(Reached top, const std::string& path, NodeId node, std::optional<FileIdentity> identity) {
    top_parent_ = std::move(top.holder);
    if (auto meta = platform::metadata_of(top_parent_)) top_parent_identity_ = identity_of(*meta);
    const Expected expected{identity.has_value(), identity, top.volume};
    const Entered entered = enter(top_parent_, top.name, path, node, expected);
    if (entered != Entered::yes) return entered == Entered::removed;
    return walk();
  }

 private:
  static bool known(const Frame& f) { return f.node != kNoNode; }

  bool stopped() {
    if (!report_.cancelled && ctx_.cancel.load()) report_.cancelled = true;
    return report_.cancelled;
  }

  // Opens and lists a folder and makes it the current one. A folder shown to the user that is
  // another one now is kept whole. A folder on another device, or any mount point, is not
  // entered: like a link it is only removed itself, which succeeds only when it is empty.
  Entered enter(const Fd& parent, const std::string& name, const std::string& path, NodeId node,
                const Expected& expected) {
    auto dir = platform::open_dir_at(parent, name);
    if (!dir) {
      push_io_failure(report_, path, dir.error());
      return Entered::failed;
    }
    auto own = platform::metadata_of(*dir);
    if (!own) {
      push_io_failure(report_, path, own.error());
      return Entered::failed;
    }
    if (expected.shown && !(expected.identity && same_identity(*own, *expected.identity))) {
      push_failure(report_, path, FailureReason::changedSinceShown, texts_.target);
      return Entered::failed;
    }
    // A protected folder met inside (the source of a bind mount on ~/Documents) is kept, and
    // so is every folder above it.
    if (ctx_.protected_locations.has_identity(identity_of(*own))) {
      push_failure(report_, path, FailureReason::guarded, kProtectedMessage);
      return Entered::failed;
    }
    if (expected.volume && platform::stays_on_volume(*own, *expected.volume) != platform::OnVolume::enter) {
      dir = Fd();
      if (auto gone = platform::remove_empty_dir_at(parent, name); !gone) {
        push_io_failure(report_, path, gone.error());
        return Entered::failed;
      }
      ++report_.folders_deleted;
      if (tree_) tree_->folder_removed(node, identity_of(*own));
      return Entered::removed;
    }
    // Told by the folder opened, not by a second look at its name: a swap in between cannot pass.
    if (!expected.shown && !stack_.empty() && kept_as_shown_elsewhere(path, *own)) return Entered::failed;
    auto listing = platform::read_dir_names(*dir);
    if (!listing) {
      push_io_failure(report_, path, listing.error());
      return Entered::failed;
    }

    Frame& f = stack_.emplace_back();
    f.name = name;
    f.parent_path_len = path_.size();
    f.device = own->device;
    f.inode = own->inode;
    f.names = std::move(listing->names);
    f.node = node;
    if (known(f)) {
      // Of two children with the same name the later one wins.
      tree_->for_each_child(node, [&](std::string_view child, NodeId id) { f.children.insert_or_assign(child, id); });
    }
    dir_ = std::move(dir).value();
    path_ = path;
    if (listing->error) {
      f.complete = false;
      if (known(f)) push_io_failure(report_, path_, *listing->error);
    }
    return Entered::yes;
  }

  bool walk() {
    bool removed = false;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (lost_ || f.next >= f.names.size()) {
        remove_pending_files();
        removed = finish();
        if (!removed && !stack_.empty()) stack_.back().complete = false;
        continue;
      }
      if (stopped()) {
        // What was checked but not removed yet is kept, as the rest of the folder is.
        pending_.clear();
        f.complete = false;
        f.next = f.names.size();
        continue;
      }
      delete_entry(f.names[f.next++]);
    }
    return removed;
  }

  // The known child of the current folder named `name`, or kNoNode.
  NodeId known_child(const std::string& name) const {
    const Frame& f = stack_.back();
    if (!known(f)) return kNoNode;
    auto it = f.children.find(name);
    return it == f.children.end() ? kNoNode : it->second;
  }

  void delete_entry(const std::string& name) {
    const size_t index = stack_.size() - 1;
    const std::string path = platform::join_path(path_, name);
    const NodeId child = known_child(name);
    // What is inside a folder the scan did not list was never shown, whatever is there now.
    if (const auto why = child != kNoNode ? tree_->why_never_shown(child) : std::nullopt) {
      remove_pending_files();  // rows keep the order of the listing
      push_kept(report_, path, kept_reason(*why), never_shown_text(*why, texts_));
      kept_with_row(child);
      stack_[index].complete = false;
      return;
    }
    auto meta = platform::metadata_at(dir_, name, /*follow_links=*/false);
    // A file with several names frees its blocks with its last one, and another of its names
    // may be waiting in the batch: it is read again once the batch is gone.
    if (meta && meta->kind != EntryKind::folder && meta->links > 1 && !pending_.empty()) {
      remove_pending_files();
      meta = platform::metadata_at(dir_, name, /*follow_links=*/false);
    }
    if (!meta) {
      remove_pending_files();
      if (known(stack_[index])) push_io_failure(report_, path, meta.error());
      kept_with_row(child);
      stack_[index].complete = false;
      return;
    }
    if (meta->kind == EntryKind::folder) {
      std::optional<FileIdentity> shown_as;
      if (child != kNoNode) shown_as = tree_->identity(child);
      const Expected expected{child != kNoNode, shown_as, stack_[index].device};
      // Entering makes another folder current: what is pending in this one goes first.
      remove_pending_files();
      // May push a frame: stack_[index] is re-read afterwards. A failure has added a row.
      if (enter(dir_, name, path, child, expected) == Entered::failed) {
        kept_with_row(child);
        stack_[index].complete = false;
      }
      return;
    }
    Frame& f = stack_[index];
    // A file mounted here is another place's data, never deleted from this folder.
    if (platform::mounted_here(*meta, f.device)) {
      remove_pending_files();
      push_failure(report_, path, FailureReason::notAllowed, kMountedMessage);
      f.complete = false;
      return;
    }
    // What a mount hid when it was shown, uncovered since.
    if (meta->kind == EntryKind::file && left_out(identity_of(*meta))) {
      remove_pending_files();
      push_kept(report_, path, KeptReason::otherVolume, texts_.left_out);
      f.complete = false;
      return;
    }
    // Checked: it is removed with the next batch, which ends at the latest where the next
    // progress report falls due, so that report comes right after the file it names.
    pending_.push_back(FileToDelete{name, path, *meta});
    const uint64_t to_next_report = kProgressEveryFiles - report_.files_deleted % kProgressEveryFiles;
    if (pending_.size() >= std::min<uint64_t>(kFilesPerBatch, to_next_report)) remove_pending_files();
  }

  // Removes the files of the current folder that were checked and handed over, then records
  // what was removed as it would have been one by one. Called before a row or another folder
  // (so that rows keep the order of the listing), it never reaches a progress report: a batch
  // is removed as soon as it holds the files up to the next one.
  void remove_pending_files() {
    if (pending_.empty()) return;
    const std::vector<FileDeleted> done = delete_files_at(dir_, pending_, report_, pool_);
    Frame& f = stack_.back();
    const FileToDelete* last_deleted = nullptr;
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (!done[i].deleted) {
        f.complete = false;
        continue;
      }
      if (known(f)) f.freed_bytes += tree_->name_deleted(f.node, pending_[i].meta);
      ++f.freed_files;
      last_deleted = &pending_[i];
    }
    // A batch reaches a multiple of kProgressEveryFiles only with its last file.
    if (last_deleted && report_.files_deleted % kProgressEveryFiles == 0) {
      if (ctx_.progress)
        ctx_.progress(DeleteProgress{report_.files_deleted, report_.bytes_freed, lossy_text(last_deleted->path)});
      // Every so many files (and folders, in reopen_parent) the whole way up is checked: a
      // folder moved out of the one being deleted, into a place never shown, is not emptied
      // further.
      still_in_place(dir_, stack_.size() - 1, stack_.size());
    }
    pending_.clear();
  }

  // A known folder (none for kNoNode) was kept, and a row names it.
  void kept_with_row(NodeId node) {
    if (node != kNoNode) tree_->folder_kept(node);
  }

  // Whether the file or folder of identity `identity` lay under a mount point when it was shown.
  bool left_out(const FileIdentity& identity) const {
    return std::binary_search(left_out_.begin(), left_out_.end(), identity);
  }

  // What a folder met under a name that no known folder holds was when it was shown.
  TreeRecorder::Seen seen_as(const FileIdentity& identity) const {
    if (tree_) return tree_->seen_as(identity, stack_.front().node);
    if (left_out(identity)) return {TreeRecorder::Seen::never_shown, ScanIssue::otherVolume};
    return {};
  }

  // Whether a folder the walk would enter under a name that no known folder holds is one that
  // was shown elsewhere: moved here from outside the folder being deleted, or one whose inside
  // was never shown (uncovered by an unmount where the scan left another volume, or a folder
  // the scan did not list, renamed). It is kept with a row. What was new since, or renamed
  // within the folder being deleted, goes with it.
  bool kept_as_shown_elsewhere(const std::string& path, const Metadata& meta) {
    const TreeRecorder::Seen seen = seen_as(identity_of(meta));
    switch (seen.kind) {
      case TreeRecorder::Seen::never_shown:
        push_kept(report_, path, kept_reason(seen.why), never_shown_text(seen.why, texts_));
        return true;
      case TreeRecorder::Seen::elsewhere:
        push_failure(report_, path, FailureReason::changedSinceShown, texts_.target);
        return true;
      case TreeRecorder::Seen::nothing:
      case TreeRecorder::Seen::inside:
        break;
    }
    return false;
  }

  // Ends the current folder: removes it when it is empty, otherwise keeps it (a known folder
  // then reports itself), and makes its parent current again. True when it was removed.
  bool finish() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();

    Fd reopened;
    if (!stack_.empty() && !lost_) reopened = reopen_parent();
    const Fd& parent = stack_.empty() ? top_parent_ : reopened;
    dir_ = Fd();

    if (known(f)) tree_->folder_ended(f.node, f.freed_bytes, f.freed_files);
    bool removed = false;
    if (lost_) {
      // Without its parent the folder cannot be removed safely. The row of the loss names the
      // folder the walk was in; the folder being deleted is named too.
      if (stack_.empty() && path_ != lost_row_path_) {
        if (top_moved_)
          push_failure(report_, path_, FailureReason::changedSinceShown, kMovedMessage);
        else
          push_failure(report_, path_, FailureReason::notEmpty, kFolderKeptMessage);
        kept_with_row(f.node);
      }
    } else if (f.complete) {
      if (!still_named(parent, f)) {
        // Moved away while it was emptied: its name now holds something never shown.
        push_failure(report_, path_, FailureReason::changedSinceShown, kMovedMessage);
        kept_with_row(f.node);
      } else if (auto gone = platform::remove_empty_dir_at(parent, f.name); gone) {
        ++report_.folders_deleted;
        if (tree_) tree_->folder_removed(f.node, FileIdentity{f.device, f.inode});
        removed = true;
      } else {
        push_io_failure(report_, path_, gone.error());
        kept_with_row(f.node);
      }
    } else if (known(f) && !report_.cancelled) {
      push_failure(report_, path_, FailureReason::notEmpty, kFolderKeptMessage);
      kept_with_row(f.node);
    }
    path_.resize(f.parent_path_len);
    if (!stack_.empty() && !lost_) dir_ = std::move(reopened);
    return removed;
  }

  // Whether `f`'s name in `parent` still holds the folder that was emptied.
  static bool still_named(const Fd& parent, const Frame& f) {
    auto now = platform::metadata_at(parent, f.name, /*follow_links=*/false);
    return now && now->device == f.device && now->inode == f.inode;
  }

  // The parent folder opened again from the child through "..", checked to be the very
  // folder that was being emptied; otherwise the walk has lost its place and stops. Every
  // so many folders the whole way up is checked too.
  Fd reopen_parent() {
    const bool whole_way = ++folders_since_check_ >= kProgressEveryFiles;
    if (whole_way) folders_since_check_ = 0;
    return still_in_place(dir_, stack_.size(), whole_way ? stack_.size() + 1 : 1);
  }

  // Whether `dir`, the folder of frame `level` (or of the frame just left, at stack_.size()),
  // still lies where it was entered: for `levels` folders up from it, its ".." is the frame
  // above (the folder the walk was reached from, above the top). Returns the folder of frame
  // level - 1 opened through ".." (none for the top). Otherwise the walk has lost its place:
  // a row, and it stops.
  Fd still_in_place(const Fd& dir, size_t level, size_t levels) {
    Fd parent_of_dir, above;
    const Fd* at = &dir;
    for (size_t j = level; j + levels > level; --j) {
      auto opened = platform::open_dir_at(*at, "..");
      std::optional<Metadata> meta;
      if (opened) {
        if (auto m = platform::metadata_of(*opened)) meta = *m;
      }
      const std::optional<FileIdentity> expected =
          j == 0 ? top_parent_identity_ : FileIdentity{stack_[j - 1].device, stack_[j - 1].inode};
      if (!meta || (expected && !same_identity(*meta, *expected))) {
        lost_ = true;
        top_moved_ = j == 0 && opened.ok();
        lost_row_path_ = path_;
        if (!opened)
          push_io_failure(report_, path_, opened.error());
        else
          push_failure(report_, path_, FailureReason::changedSinceShown, kMovedMessage);
        return Fd();
      }
      if (j == 0) break;
      if (j == level) {
        parent_of_dir = std::move(opened).value();
        at = &parent_of_dir;
      } else {
        above = std::move(opened).value();
        at = &above;
      }
    }
    return parent_of_dir;
  }

  const DeleteContext& ctx_;
  DeleteReport& report_;
  TreeRecorder* tree_;                         // null: a walk that knows no folder
  const std::vector<FileIdentity>& left_out_;  // sorted
  const ChangedTexts& texts_;
  Fd top_parent_;
  std::optional<FileIdentity> top_parent_identity_;
  size_t folders_since_check_ = 0;
  Fd dir_;            // the current folder (that of stack_.back())
  std::string path_;  // its path
  std::vector<Frame> stack_;
  std::vector<FileToDelete> pending_;  // checked files of the current folder, not removed yet
  RemovalPool pool_;
  bool lost_ = false;
  bool top_moved_ = false;       // lost because the folder being deleted left its parent
  std::string lost_row_path_;  // the path the row of the loss names
};

}  // namespace

std::string_view never_shown_text(ScanIssue why, const ChangedTexts& texts) {
  switch (why) {
    case ScanIssue::otherVolume: return texts.left_out;
    case ScanIssue::notListed: return kNotListedMessage;
    case ScanIssue::permissionDenied:
    case ScanIssue::notFound:
    case ScanIssue::other: break;
  }
  return kNotReadMessage;
}

KeptReason kept_reason(ScanIssue why) {
  switch (why) {
    case ScanIssue::otherVolume: return KeptReason::otherVolume;
    case ScanIssue::notListed: return KeptReason::notListed;
    case ScanIssue::permissionDenied:
    case ScanIssue::notFound:
    case ScanIssue::other: break;
  }
  return KeptReason::notReadable;
}

bool delete_reached_folder(Reached top, const KnownWay& way, const std::string& path, NodeId node,
                           const DeleteContext& ctx, DeleteReport& report, TreeRecorder* tree) {
  const std::vector<FileIdentity> none_left_out;
  // Without a tree no folder is known, whatever id it was given.
  return FolderDeleter(ctx, report, tree, none_left_out, *way.texts)
      .run(std::move(top), path, tree ? node : kNoNode, way.target_identity());
}

DeleteReport delete_path_checked(const KnownWay& way, const DeleteContext& ctx, std::vector<FileIdentity> left_out) {
  std::sort(left_out.begin(), left_out.end());
  DeleteReport report;
  const std::string path = way.path();
  auto reached = reach_checked(way, path, ctx.protected_locations, LinkAtEnd::refused, report);
  if (!reached) return report;
  if (reached->meta.kind != EntryKind::folder) {
    delete_one_file_at(reached->holder, reached->name, path, reached->meta, report);
    return report;
  }
  if (FolderDeleter(ctx, report, nullptr, left_out, *way.texts).run(std::move(*reached), path, kNoNode, way.target_identity()) ||
      report.cancelled)
    return report;
  const std::string text = lossy_text(path);
  const bool folder_has_row = std::any_of(report.failures.begin(), report.failures.end(),
                                          [&](const DeleteFailure& f) { return f.path == text; });
  if (!folder_has_row) push_failure(report, path, FailureReason::notEmpty, kFolderKeptMessage);
  return report;
}

}  // namespace halvex
