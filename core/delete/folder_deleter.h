#pragma once
// Deleting a folder with everything in it: the one walk behind every folder deletion, and the
// deletion of a path of either kind built on it. A folder on another device, or any mount
// point, is never entered, and a folder that still holds anything is kept.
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

// What a row says of a folder whose inside was never shown, for the reason `why`; `texts`
// names another volume as the deletion's own place was shown.
std::string_view never_shown_text(ScanIssue why, const ChangedTexts& texts);
// Why such a folder is kept, as its row says.
KeptReason kept_reason(ScanIssue why);

class TreeRecorder;  // tree_changes.h

// Deletes the folder `top` (reached through reach_checked, known_way.h, as `way`'s target) with
// everything in it. `tree` knows the scan's folders, tells what inside must be kept and records
// what the walk did to them; `node` is the folder's id there. Without a tree (null, with
// kNoNode) the walk knows no folder: what it meets is deleted quietly, a folder that still
// holds anything reporting itself kept. True when the folder was removed.
bool delete_reached_folder(Reached top, const KnownWay& way, const std::string& path, NodeId node,
                           const DeleteContext& ctx, DeleteReport& report, TreeRecorder* tree);

// Deletes the path of either kind that `way` leads to, checked once on the way in
// (reach_checked); a folder that is kept gets one row saying so unless a row about the folder
// itself already says why. It knows no folder of a scan; `left_out` are the files and folders
// that lay under a mount point inside it when it was measured: never deleted, whatever is
// mounted there now.
DeleteReport delete_path_checked(const KnownWay& way, const DeleteContext& ctx,
                                 std::vector<FileIdentity> left_out = {});

}  // namespace halvex
