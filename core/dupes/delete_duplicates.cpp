#include "core/dupes/delete_duplicates.h"

#include <algorithm>
#include <map>

#include "core/delete/checks.h"
#include "core/delete/remove.h"
#include "core/delete/scanned_place.h"
#include "core/platform/fs.h"
#include "core/platform/no_links.h"

namespace halvex {

namespace {

// Deletes one copy; true when it is gone. Its rows and counts go to `report`.
bool delete_copy(const DupeGroup& group, const DupeFile& copy, const std::string& root,
                 const ProtectedLocations& locations, DeleteReport& report) {
  if (copy.rating == Rating::critical) {
    push_failure(report, copy.path, FailureReason::notAllowed, kCriticalCopyMessage);
    return false;
  }
  DeleteReport own;
  if (auto meta = check_before_delete(copy.disk_path(), root, locations, own)) {
    if (meta->kind == platform::EntryKind::folder)
      push_failure(own, copy.path, FailureReason::notAllowed, kExpectedFileMessage);
    else if (meta->size != group.bytes)
      push_failure(own, copy.path, FailureReason::changedSinceScan, kChangedCopyMessage);
    else
      delete_file_in_scanned_place(copy.disk_path(), root, *meta, own);
  }
  const bool deleted = own.failures.empty();
  merge_reports(report, std::move(own));
  return deleted;
}

// A copy as it is on disk now, read without following a link anywhere on its path, at any
// depth.
std::optional<platform::Metadata> copy_on_disk(const DupeFile& copy) {
  auto meta = platform::metadata_without_links(copy.disk_path());
  if (!meta) return std::nullopt;
  return std::move(meta).value();
}

bool same_file(const platform::Metadata& a, const platform::Metadata& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether a copy that is not chosen is still on disk as a file of the group's size and is
// not one of the chosen files under another name (a hard link, or the same folder seen
// through a bind mount). The result may be stale (a copy deleted from the main scan or by
// another program), and deleting every chosen copy must never remove the last one of the
// content.
bool kept_copy_remains(const DupeGroup& group, const std::vector<uint32_t>& chosen) {
  std::vector<platform::Metadata> chosen_files;
  for (uint32_t i : chosen)
    if (i < group.files.size())
      if (auto meta = copy_on_disk(group.files[i])) chosen_files.push_back(*meta);
  for (uint32_t i = 0; i < group.files.size(); ++i) {
    if (std::binary_search(chosen.begin(), chosen.end(), i)) continue;
    auto meta = copy_on_disk(group.files[i]);
    if (!meta || meta->kind != platform::EntryKind::file || meta->size != group.bytes) continue;
    if (std::none_of(chosen_files.begin(), chosen_files.end(),
                     [&](const platform::Metadata& c) { return same_file(c, *meta); }))
      return true;
  }
  return false;
}

void delete_from_group(DupeGroup& group, std::vector<uint32_t> indices, const std::string& root,
                       const ProtectedLocations& locations, DeleteReport& report) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  // Counted before the indices are compared with the group, so one beyond it still counts.
  if (indices.size() >= group.files.size()) {
    push_failure(report, group.files.front().path, FailureReason::notAllowed, kKeepOneCopyMessage);
    return;
  }
  const bool names_a_copy = indices.front() < group.files.size();
  if (names_a_copy && !kept_copy_remains(group, indices)) {
    push_failure(report, group.files.front().path, FailureReason::notAllowed, kKeepOneCopyMessage);
    return;
  }
  std::vector<uint32_t> deleted;
  for (uint32_t index : indices) {
    if (index >= group.files.size()) continue;
    if (delete_copy(group, group.files[index], root, locations, report)) deleted.push_back(index);
  }
  // Highest first, so each removal addresses the position the copy had in the result.
  for (auto it = deleted.rbegin(); it != deleted.rend(); ++it)
    group.files.erase(group.files.begin() + *it);
}

}  // namespace

DeleteReport delete_duplicates(DupeResult& result, const std::vector<DupSelection>& selections,
                               const ProtectedLocations& locations) {
  DeleteReport report;
  std::map<uint32_t, std::vector<uint32_t>> chosen;
  for (const auto& s : selections) chosen[s.group].push_back(s.index);

  for (auto& [id, indices] : chosen) {
    auto group = std::find_if(result.groups.begin(), result.groups.end(),
                              [id = id](const DupeGroup& g) { return g.id == id; });
    if (group == result.groups.end()) continue;
    delete_from_group(*group, std::move(indices), result.disk_root(), locations, report);
  }

  std::erase_if(result.groups, [](const DupeGroup& g) { return g.files.size() < 2; });
  result.wasted_bytes = wasted_bytes_of(result.groups);
  return report;
}

}  // namespace halvex
