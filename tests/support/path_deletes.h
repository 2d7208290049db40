#pragma once
// Deletions of a bare path, for tests of the primitives: the folders above the target are
// taken as they are now (never shown to anyone), and everything below goes through the same
// checks and walk as every deletion of the program.
#include <optional>
#include <string>

#include "core/delete/folder_deleter.h"
#include "core/delete/known_way.h"
#include "core/delete/remove.h"
#include "core/platform/fs.h"
#include "core/platform/no_links.h"
#include "core/path_key.h"

namespace halvex::test {

// The way to `path` from the folder that holds it, taken as that folder is now.
inline KnownWay way_from_parent(const std::string& path) {
  std::string parent = platform::parent_path(path);
  if (parent.empty()) parent = ".";
  std::optional<FileIdentity> parent_identity;
  if (auto meta = platform::metadata_without_links(parent)) parent_identity = identity_of(*meta);
  return KnownWay{parent, parent_identity, {{platform::file_name(path), std::nullopt}}, &kChangedSinceScan};
}

// Deletes one file or link whose metadata (read without following links) is `meta`, reached
// from the folder that holds it: an entry that is no longer the one `meta` describes is kept.
inline FileDeleted delete_one_file(const std::string& path, const platform::Metadata& meta, DeleteReport& report) {
  if (refused_read_only(path, meta, report)) return {};
  if (!is_plain_file_name(platform::file_name(path))) {
    push_io_failure(report, path, platform::OsError::invalid_argument());
    return {};
  }
  return delete_known_file(way_from_parent(path), path, meta, report);
}

// Deletes a folder with everything inside it; true when the folder itself was removed. Adds
// no row for a folder it keeps because of something inside.
inline bool delete_dir_recursive(const std::string& path, const DeleteContext& ctx, DeleteReport& report) {
  const KnownWay way = way_from_parent(path);
  auto reached = reach(way, path, report);
  if (!reached) return false;
  return delete_reached_folder(std::move(*reached), way, path, kNoNode, ctx, report, nullptr);
}

// delete_path_checked for `path` below `root`, both taken as they are now.
inline DeleteReport delete_path_checked(const std::string& path, const std::string& root, const DeleteContext& ctx) {
  std::optional<FileIdentity> root_identity;
  if (auto meta = platform::metadata_without_links(root)) root_identity = identity_of(*meta);
  auto way = way_below(root, root_identity, path, std::nullopt, kChangedSinceScan);
  if (!way) {
    DeleteReport report;
    push_failure(report, path, FailureReason::guarded, kOutsideRootMessage);
    return report;
  }
  return halvex::delete_path_checked(*way, ctx);
}

}  // namespace halvex::test
