/*
 * Opens folders and deletes files through the place the scan reached, not through the bare path.
 * open_scanned_folder checks that the folder lies below the root. It opens the root without
 * following links, compares it with the identity the scan recorded, then descends to the folder on
 * the root's mount. Each refusal becomes one report row and an empty result.
 * delete_file_in_scanned_place uses that folder as the base and rereads the entry without
 * following links. It deletes the entry only when its device and inode still match the metadata
 * checked beforehand.
 */
#include "core/delete/scanned_place.h"

#include "core/delete/checks.h"
#include "core/platform/no_links.h"

namespace halvex {

namespace {

inline constexpr std::string_view kChangedWhileCheckedMessage = "It changed while it was being checked.";

}  // namespace

std::optional<platform::Fd> open_scanned_folder(const std::string& folder, const ScannedRoot& root,
                                                std::string_view row_path, DeleteReport& report,
                                                platform::DirAccess access) {
  const auto relative = below_root(folder, root.path);
  if (!relative) {
    push_failure(report, row_path, FailureReason::guarded, kOutsideRootMessage);
    return std::nullopt;
  }
  auto dir = platform::open_dir_without_links(root.path);
  if (dir && root.identity) {
    // The same path may now lead to another folder: a mount over a folder above the root.
    auto meta = platform::metadata_of(*dir);
    if (!meta) {
      // A failed identity read becomes an open error, reported below like any other failure to
      // open.
      dir = err(meta.error());
    } else if (FileIdentity{meta->device, meta->inode} != *root.identity) {
      push_failure(report, row_path, FailureReason::changedSinceScan, kNotTheScannedFolderMessage);
      return std::nullopt;
    }
  }
  if (dir) dir = platform::open_dir_on_base_mount(*dir, *relative, access);
  if (dir) return std::move(dir).value();
  // Meeting another volume on the way means the place changed since the scan, so it gets that
  // reason rather than an open failure.
  if (dir.error().is_other_volume())
    push_failure(report, row_path, FailureReason::changedSinceScan, kOtherVolumeOnTheWayMessage);
  else
    push_open_failure(report, row_path, dir.error());
  return std::nullopt;
}

FileDeleted delete_file_in_scanned_place(const std::string& target, const ScannedRoot& root,
                                         const platform::Metadata& meta, DeleteReport& report) {
  const auto name = deletable_name(target, report);
  if (!name) return {};
  auto folder = open_scanned_folder(platform::parent_path(target), root, target, report);
  if (!folder) return {};
  auto found = platform::metadata_at(*folder, *name, /*follow_links=*/false);
  if (!found) {
    push_io_failure(report, target, found.error());
    return {};
  }
  if (found->device != meta.device || found->inode != meta.inode) {
    push_failure(report, target, FailureReason::changedSinceScan, kChangedWhileCheckedMessage);
    return {};
  }
  return delete_one_file_at(*folder, *name, target, meta, report);
}

}  // namespace halvex
