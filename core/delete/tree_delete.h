#pragma once
// The deletions that start from the loaded scan: whole Safe folders, and one file directly
// inside a folder. Both bring the tree up to date afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/delete/delete_context.h"
#include "core/delete/protected_locations.h"
#include "core/delete/report.h"
#include "core/result.h"
#include "core/tree/scan_tree.h"

namespace halvex {

inline constexpr std::string_view kNoLongerInScanMessage = "No longer in the scan.";
inline constexpr std::string_view kOnlySafeMessage =
    "Only folders rated Safe (including everything inside) can be deleted as a whole.";
inline constexpr std::string_view kNoLongerFolderMessage = "It is no longer a folder.";
inline constexpr std::string_view kMountedFileMessage = "Something is mounted on it; mount points are never deleted.";
inline constexpr std::string_view kOnlyFilesMessage = "Only files can be deleted here, not folders.";
inline constexpr std::string_view kOtherVolumeMessage = "It is on another volume, which the scan did not enter.";
inline constexpr std::string_view kSameShownNameMessage =
    "Another file here shows the same name; rename one of them to delete it.";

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

// What deleting tree folders did to the folders the scan knows, applied to the tree once the
// deletion ends.
struct TreeChanges {
  std::vector<FolderFreed> freed;         // in the order the folders ended
  std::vector<NodeId> removed;            // in the order of removal (inner folders first)
  std::vector<LinkedNameGone> linked_gone;
};

enum class DeleteFileError : uint8_t { FolderGone = 0, InvalidName = 1, ConfirmationRequired = 2 };
std::string_view error_text(DeleteFileError error);

// Deletes the chosen folders (each only when it and everything inside is Safe), then lowers
// own sizes, removes the deleted folders from the tree and re-sums it.
DeleteReport delete_safe_folders(ScanTree& tree, const std::vector<NodeId>& ids, const DeleteContext& ctx);

// Deletes a tree folder on disk, recording per tree folder what was freed directly in it and
// which folders were removed; every kept tree folder reports itself. True when removed.
bool delete_tree_node(const ScanTree& tree, NodeId id, const std::string& path, const DeleteContext& ctx,
                      DeleteReport& report, TreeChanges& changes);

// Deletes the file `name` directly inside folder `id`; a folder whose subtree holds anything
// Critical needs `confirm` equal to the name byte for byte.
Result<DeleteReport, DeleteFileError> delete_file_in_folder(ScanTree& tree, NodeId id, std::string_view name,
                                                            const std::optional<std::string>& confirm,
                                                            const ProtectedLocations& locations);

}  // namespace halvex
