#include "core/delete/folder_walk.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/delete/checks.h"
#include "core/delete/remove.h"
#include "core/platform/dir_names.h"
#include "core/platform/volume_rule.h"
#include "core/text.h"

namespace halvex {

namespace {

using platform::EntryKind;
using platform::Fd;
using platform::Metadata;
using platform::OsError;

inline constexpr std::string_view kMovedMessage = "It was moved while it was being deleted.";

// One folder being emptied. No descriptor is kept per level, so the depth of the tree bears
// neither on the call stack nor on the number of open files.
struct Frame {
  std::string name;         // inside the parent folder
  size_t parent_path_len = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::vector<std::string> names;
  size_t next = 0;
  NodeId node = kNoNode;  // kNoNode: a folder the tree does not know
  std::unordered_map<std::string_view, NodeId> children;
  bool complete = true;
  uint64_t freed_bytes = 0;
  uint64_t freed_files = 0;
};

enum class Entered { yes, failed, removed };

class FolderDeleter {
 public:
  FolderDeleter(const DeleteContext& ctx, DeleteReport& report, TreeRecord* tree)
      : ctx_(ctx), report_(report), tree_(tree) {}

  bool run(platform::Fd parent, const std::string& path, NodeId node, bool top_same_device) {
    const std::string name = platform::file_name(path);
    top_parent_ = std::move(parent);
    std::optional<uint64_t> parent_device;
    if (top_same_device) {
      auto meta = platform::metadata_of(top_parent_);
      if (!meta) {
        push_io_failure(report_, path, meta.error());
        return false;
      }
      parent_device = meta->device;
    }
    const Entered entered = enter(top_parent_, name, path, node, parent_device);
    if (entered != Entered::yes) return entered == Entered::removed;
    return walk();
  }

 private:
  bool is_tree(const Frame& f) const { return tree_ != nullptr && f.node != kNoNode; }

  bool stopped() {
    if (!report_.cancelled && ctx_.cancel.load()) report_.cancelled = true;
    return report_.cancelled;
  }

  // Opens and lists a folder and makes it the current one. A folder on another device, or any
  // mount point, is not entered: like a link it is only removed itself, which succeeds only
  // when it is empty.
  Entered enter(const Fd& parent, const std::string& name, const std::string& path, NodeId node,
                std::optional<uint64_t> parent_device) {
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
    if (parent_device && platform::stays_on_volume(*own, *parent_device) != platform::OnVolume::enter) {
      dir = Fd();
      if (auto gone = platform::remove_empty_dir_at(parent, name); !gone) {
        push_io_failure(report_, path, gone.error());
        return Entered::failed;
      }
      ++report_.folders_deleted;
      if (tree_ != nullptr && node != kNoNode) tree_->changes.removed.push_back(node);
      return Entered::removed;
    }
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
    if (is_tree(f)) {
      // Of two children with the same name the later one wins.
      tree_->tree.for_each_child(node, [&](NodeId c) { f.children.insert_or_assign(tree_->tree.name(c), c); });
    }
    dir_ = std::move(dir).value();
    path_ = path;
    if (listing->error) {
      f.complete = false;
      if (is_tree(f)) push_io_failure(report_, path_, *listing->error);
    }
    return Entered::yes;
  }

  bool walk() {
    bool removed = false;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (lost_ || f.next >= f.names.size()) {
        removed = finish();
        if (!removed && !stack_.empty()) stack_.back().complete = false;
        continue;
      }
      if (stopped()) {
        f.complete = false;
        f.next = f.names.size();
        continue;
      }
      delete_entry(f.names[f.next++]);
    }
    return removed;
  }

  void delete_entry(const std::string& name) {
    const size_t index = stack_.size() - 1;
    const std::string path = platform::join_path(path_, name);
    auto meta = platform::metadata_at(dir_, name, /*follow_links=*/false);
    if (!meta) {
      if (is_tree(stack_[index])) push_io_failure(report_, path, meta.error());
      stack_[index].complete = false;
      return;
    }
    if (meta->kind == EntryKind::folder) {
      NodeId child = kNoNode;
      if (is_tree(stack_[index])) {
        auto it = stack_[index].children.find(name);
        if (it != stack_[index].children.end()) child = it->second;
      }
      // May push a frame: stack_[index] is re-read afterwards.
      if (enter(dir_, name, path, child, stack_[index].device) == Entered::failed) stack_[index].complete = false;
      return;
    }
    Frame& f = stack_[index];
    // A file mounted here is another place's data, never deleted from this folder.
    if (meta->kind == EntryKind::file && platform::stays_on_volume(*meta, f.device) != platform::OnVolume::count) {
      push_failure(report_, path, FailureReason::notAllowed, kMountedFileMessage);
      f.complete = false;
      return;
    }
    const FileDeleted done = delete_one_file_at(dir_, name, path, *meta, report_);
    if (!done.deleted) {
      f.complete = false;
      return;
    }
    if (is_tree(f)) f.freed_bytes += record_deleted_name(tree_->tree, f.node, *meta, tree_->changes);
    ++f.freed_files;
    if (report_.files_deleted % kProgressEveryFiles == 0 && ctx_.progress)
      ctx_.progress(DeleteProgress{report_.files_deleted, report_.bytes_freed, lossy_text(path)});
  }

  // Ends the current folder: removes it when it is empty, otherwise keeps it (a tree folder
  // then reports itself), and makes its parent current again. True when it was removed.
  bool finish() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();

    Fd reopened;
    if (!stack_.empty() && !lost_) reopened = reopen_parent();
    const Fd& parent = stack_.empty() ? top_parent_ : reopened;
    dir_ = Fd();

    if (is_tree(f)) tree_->changes.freed.push_back(FolderFreed{f.freed_bytes, f.node, f.freed_files});
    bool removed = false;
    if (lost_) {
      // Without its parent the folder cannot be removed safely; the caller's rows say why.
    } else if (f.complete) {
      if (auto gone = platform::remove_empty_dir_at(parent, f.name); gone) {
        ++report_.folders_deleted;
        if (is_tree(f)) tree_->changes.removed.push_back(f.node);
        removed = true;
      } else {
        push_io_failure(report_, path_, gone.error());
      }
    } else if (is_tree(f) && !report_.cancelled) {
      push_failure(report_, path_, FailureReason::notEmpty, kFolderKeptMessage);
    }
    path_.resize(f.parent_path_len);
    if (!stack_.empty() && !lost_) dir_ = std::move(reopened);
    return removed;
  }

  // The parent folder opened again from the child through "..", checked to be the very
  // folder that was being emptied; otherwise the walk has lost its place and stops.
  Fd reopen_parent() {
    const Frame& parent = stack_.back();
    auto dir = platform::open_dir_at(dir_, "..");
    std::optional<Metadata> meta;
    if (dir) {
      if (auto m = platform::metadata_of(*dir)) meta = *m;
    }
    if (meta && meta->device == parent.device && meta->inode == parent.inode) return std::move(dir).value();
    lost_ = true;
    if (!dir)
      push_io_failure(report_, path_, dir.error());
    else
      push_failure(report_, path_, FailureReason::changedSinceScan, kMovedMessage);
    return Fd();
  }

  const DeleteContext& ctx_;
  DeleteReport& report_;
  TreeRecord* tree_;
  Fd top_parent_;
  Fd dir_;            // the current folder (that of stack_.back())
  std::string path_;  // its path
  std::vector<Frame> stack_;
  bool lost_ = false;
};

}  // namespace

bool delete_folder(platform::Fd parent, const std::string& path, NodeId node, bool top_same_device,
                   const DeleteContext& ctx, DeleteReport& report, TreeRecord* tree) {
  return FolderDeleter(ctx, report, tree).run(std::move(parent), path, node, top_same_device);
}

bool delete_dir_recursive(const std::string& path, const DeleteContext& ctx, DeleteReport& report) {
  if (!deletable_name(path, report)) return false;
  // The folders on the way were checked to be no links; opening them without following one
  // keeps it so if any was replaced since.
  auto parent = open_parent_or_row(path, report);
  if (!parent) return false;
  return delete_folder(std::move(*parent), path, kNoNode, /*top_same_device=*/true, ctx, report, nullptr);
}

DeleteReport delete_path_checked(const std::string& path, const std::string& root, const DeleteContext& ctx) {
  DeleteReport report;
  auto meta = check_before_delete(path, root, ctx.protected_locations, report);
  if (!meta) return report;
  if (meta->kind != EntryKind::folder) {
    delete_one_file(path, *meta, report);
    return report;
  }
  if (delete_dir_recursive(path, ctx, report) || report.cancelled) return report;
  const std::string text = lossy_text(path);
  const bool folder_has_row = std::any_of(report.failures.begin(), report.failures.end(),
                                          [&](const DeleteFailure& f) { return f.path == text; });
  if (!folder_has_row) push_failure(report, path, FailureReason::notEmpty, kFolderKeptMessage);
  return report;
}

}  // namespace halvex
