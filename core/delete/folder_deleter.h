#pragma once
// Deleting a folder with everything in it: the one walk behind every folder deletion, and the
// deletion of a path of either kind built on it. A folder on another device, or any mount
// point, is never entered, and a folder that still holds anything is kept.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/delete/delete_context.h"
#include "core/delete/known_way.h"
#include "core/delete/report.h"
#include "core/tree/scan_tree.h"

namespace halvex {

inline constexpr std::string_view kFolderKeptMessage = "Some items inside were left in place, so the folder was kept.";
inline constexpr std::string_view kNotListedMessage =
    "The scan was stopped before it listed this folder, so what is inside was never shown.";
inline constexpr std::string_view kNotReadMessage =
    "The scan could not read this folder, so what is inside was never shown.";

// What a row says of a folder the scan did not list, for the reason `why`; `texts` names
// another volume as the deletion's own place was shown.
std::string_view not_listed_text(ScanIssue why, const ChangedTexts& texts);
// Why such a folder is kept, as its row says.
KeptReason kept_reason(ScanIssue why);

// What the walk knows of the folders it meets, and where it records what it did to them. A
// known folder (one with an id) reports itself when it is kept and reports the errors of its
// entries; a folder the recorder does not know (created since it was shown, or any folder of
// a walk that knows none) is deleted quietly, its parent reporting it kept.
class FolderRecorder {
 public:
  // What a folder met under a name that no known folder holds was when it was shown, told by
  // its identity.
  struct Seen {
    enum Kind : uint8_t {
      nothing,    // not shown: new since, or a walk that knows no folder
      inside,     // a folder inside the one being deleted, renamed within it
      elsewhere,  // a known folder from outside the one being deleted, moved in
      unlisted,   // a folder whose inside was never shown, for the reason `why`
    } kind = nothing;
    ScanIssue why = ScanIssue::other;
  };

  virtual ~FolderRecorder() = default;
  // Calls add(name, id) for each known subfolder of the known folder `folder`.
  virtual void for_each_known_child(NodeId folder, const std::function<void(std::string_view, NodeId)>& add) const = 0;
  // The known folder `id` as it was shown; none when that is not known.
  virtual std::optional<FileIdentity> identity(NodeId id) const = 0;
  // Why the known folder `id` was not listed when it was shown (another volume, unreadable, or
  // reached after the scan was stopped): what is inside was never shown, so it is neither
  // entered nor deleted. None for a folder that was listed.
  virtual std::optional<ScanIssue> not_listed(NodeId id) const = 0;
  // What the folder of identity `identity`, met under a new name in a walk that deletes the
  // known folder `top`, was when it was shown.
  virtual Seen seen_as(const FileIdentity& identity, NodeId top) = 0;
  // A name deleted directly inside the known folder `folder`; returns the bytes it took from it.
  virtual uint64_t name_deleted(NodeId folder, const platform::Metadata& meta) = 0;
  // The known folder `folder` is done with: what was deleted directly inside it.
  virtual void folder_ended(NodeId folder, uint64_t bytes, uint64_t files) = 0;
  // A folder was removed: `folder` when the walk knew it by its name, else kNoNode; `identity`
  // is what it was when it was entered.
  virtual void folder_removed(NodeId folder, const FileIdentity& identity) = 0;
  // The known folder `folder` was kept, and a row names it.
  virtual void folder_kept(NodeId folder) = 0;
  // Whether the file of identity `identity` lay under a mount point when it was shown: what
  // was left out then is never deleted. Only a walk that recorded such files knows any.
  virtual bool file_left_out(const FileIdentity&) const { return false; }
};

// The recorder of a walk that knows no folder: it records nothing.
class RecordNothing final : public FolderRecorder {
 public:
  void for_each_known_child(NodeId, const std::function<void(std::string_view, NodeId)>&) const override {}
  std::optional<FileIdentity> identity(NodeId) const override { return std::nullopt; }
  std::optional<ScanIssue> not_listed(NodeId) const override { return std::nullopt; }
  Seen seen_as(const FileIdentity&, NodeId) override { return {}; }
  uint64_t name_deleted(NodeId, const platform::Metadata&) override { return 0; }
  void folder_ended(NodeId, uint64_t, uint64_t) override {}
  void folder_removed(NodeId, const FileIdentity&) override {}
  void folder_kept(NodeId) override {}
};

// What a walk through a folder that was measured, not scanned, keeps: it knows no folder by
// name, only what lay under the mount points inside it then (by identity), which it keeps;
// it records nothing.
class KeepUnderMounts final : public FolderRecorder {
 public:
  explicit KeepUnderMounts(std::vector<FileIdentity> left_out);
  void for_each_known_child(NodeId, const std::function<void(std::string_view, NodeId)>&) const override {}
  std::optional<FileIdentity> identity(NodeId) const override { return std::nullopt; }
  std::optional<ScanIssue> not_listed(NodeId) const override { return std::nullopt; }
  Seen seen_as(const FileIdentity& identity, NodeId) override {
    if (file_left_out(identity)) return {Seen::unlisted, ScanIssue::otherVolume};
    return {};
  }
  uint64_t name_deleted(NodeId, const platform::Metadata&) override { return 0; }
  void folder_ended(NodeId, uint64_t, uint64_t) override {}
  void folder_removed(NodeId, const FileIdentity&) override {}
  void folder_kept(NodeId) override {}
  bool file_left_out(const FileIdentity& identity) const override;

 private:
  std::vector<FileIdentity> left_out_;  // sorted
};

// Deletes the folder `top` (reached through reach_checked, known_way.h, as `way`'s target) with
// everything in it; `node` is its id when `recorder` knows it. True when it was removed.
bool delete_reached_folder(Reached top, const KnownWay& way, const std::string& path, NodeId node,
                           const DeleteContext& ctx, DeleteReport& report, FolderRecorder& recorder);

// Deletes the path of either kind that `way` leads to, checked once on the way in
// (reach_checked); a folder that is kept gets one row saying so unless a row about the folder
// itself already says why. `recorder` tells what inside it must be kept.
DeleteReport delete_path_checked(const KnownWay& way, const DeleteContext& ctx, FolderRecorder& recorder);

}  // namespace halvex
