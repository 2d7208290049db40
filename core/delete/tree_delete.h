#pragma once
// The deletions that start from the loaded scan: whole Safe folders, and one file directly
// inside a folder. Both bring the tree up to date afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/delete/delete_context.h"
#include "core/delete/folder_deleter.h"
#include "core/delete/protected_locations.h"
#include "core/delete/report.h"
#include "core/delete/tree_changes.h"
#include "core/result.h"
#include "core/rules/rater.h"
#include "core/tree/scan_tree.h"

namespace halvex {

inline constexpr std::string_view kNoLongerInScanMessage = "No longer in the scan.";
inline constexpr std::string_view kOnlySafeMessage =
    "Only folders rated Safe (including everything inside) can be deleted as a whole.";
inline constexpr std::string_view kNoLongerFolderMessage = "It is no longer a folder.";
inline constexpr std::string_view kOnlyFilesMessage = "Only files can be deleted here, not folders.";
inline constexpr std::string_view kNotReachedMessage =
    "The delete was stopped before it reached this folder, so it was kept with everything inside.";
inline constexpr std::string_view kPartlyDeletedMessage =
    "The delete was stopped while it was deleting this folder; what it had not deleted yet was kept.";
inline constexpr std::string_view kSameShownNameMessage =
    "Another file here shows the same name; rename one of them to delete it.";

enum class DeleteFileError : uint8_t { FolderGone = 0, InvalidName = 1, ConfirmationRequired = 2 };
std::string_view error_text(DeleteFileError error);

// Rates the tree with `rater`, then deletes the chosen folders (each only when it and everything
// inside is Safe; one inside another chosen folder that did not take it along is tried on its
// own), then lowers own sizes, removes the deleted folders from the tree and re-sums it. A
// folder the scan did not list (left as another volume, unreadable then, or reached after the
// scan was stopped) is neither entered nor deleted, chosen or met inside a chosen one: what is
// inside it was never shown; a row names it. Each is reached from the scanned folder, every folder on the way and
// inside it compared with the folder the scan found (known_way.h). A deletion stopped part way
// names each chosen folder it did not finish: not reached, or left partly deleted.
DeleteReport delete_safe_folders(ScanTree& tree, const std::vector<NodeId>& ids, const DeleteContext& ctx,
                                 const Rater& rater);

// Whether deleting a file directly in `folder` needs its name typed: the folder holds anything
// Critical, or anything the scan did not count (not_counted), which may be Critical for all
// that was shown: it counts as Critical. The page asks for the name by the same rule.
bool needs_name_typed(const TreeNode& folder);

// Deletes the file or link `name` directly inside folder `id` (a link itself, never what it
// leads to); where needs_name_typed, as `rater` rates the tree, it needs `confirm` equal to
// the name byte for byte. The folder must still be the one the scan found;
// the file is known by its name in it.
Result<DeleteReport, DeleteFileError> delete_file_in_folder(ScanTree& tree, NodeId id, std::string_view name,
                                                            const std::optional<std::string>& confirm,
                                                            const ProtectedLocations& locations, const Rater& rater);

}  // namespace halvex
