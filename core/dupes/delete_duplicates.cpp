#include "core/dupes/delete_duplicates.h"

#include <algorithm>
#include <map>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "core/delete/listed_file.h"
#include "core/dupes/content_hash.h"
#include "core/platform/fs.h"
#include "core/platform/no_links.h"

namespace halvex {

namespace {

bool same_file(const platform::Metadata& a, const platform::Metadata& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A kept copy opened for reading its content: its folder opened name by name without links,
// and the regular file itself.
std::optional<OpenedFile> open_kept_copy(const DupeFile& copy) {
  auto folder = platform::open_parent_without_links(copy.disk_path());
  if (!folder) return std::nullopt;
  std::string name = platform::file_name(copy.disk_path());
  auto file = platform::open_regular_file_at(*folder, name);
  if (!file) return std::nullopt;
  auto meta = platform::metadata_of(*file);
  if (!meta) return std::nullopt;
  return OpenedFile{std::move(folder).value(), std::move(name), std::move(file).value(), std::move(meta).value()};
}

// Whether the open file hashes to the group's digest; a file that cannot be read does not.
bool holds_content(const OpenedFile& opened, const DupeGroup& group, std::span<uint8_t> buffer) {
  if (opened.meta.size != group.bytes) return false;
  auto digest = dupes::full_digest(opened.file, buffer);
  return digest && dupes::to_hex(*digest) == group.hash;
}

// A copy as it is on disk now, read without following a link anywhere on its path, at any
// depth.
std::optional<platform::Metadata> copy_on_disk(const DupeFile& copy) {
  auto meta = platform::metadata_without_links(copy.disk_path());
  if (!meta) return std::nullopt;
  return std::move(meta).value();
}

// The copies of a group that are not chosen, which the deletion of the chosen ones relies
// on. The result may be stale (a copy deleted from the main scan or by another program, or
// edited since), and deleting every chosen copy must never remove the last one of the
// content the user was shown.
class KeptCopies {
 public:
  KeptCopies(const DupeGroup& group, const std::vector<uint32_t>& chosen) : group_(group) {
    for (uint32_t i : chosen)
      if (i < group.files.size())
        if (auto meta = copy_on_disk(group.files[i])) chosen_files_.push_back(*meta);
    for (uint32_t i = 0; i < group.files.size(); ++i) {
      if (std::binary_search(chosen.begin(), chosen.end(), i)) continue;
      auto meta = copy_on_disk(group.files[i]);
      if (meta && meta->kind == platform::EntryKind::file && meta->size == group.bytes && !is_chosen(*meta))
        present_.push_back(i);
    }
  }

  // Whether one is still on disk as a file of the group's size that is not one of the chosen
  // files under another name (a hard link, or the same folder seen through a bind mount).
  bool any_present() const { return !present_.empty(); }

  // Whether one of those still holds the group's content. Read at most once, and only when
  // a chosen copy gets that far.
  bool content_held(std::span<uint8_t> buffer) {
    if (held_ == Held::unknown) {
      const bool found = std::any_of(present_.begin(), present_.end(), [&](uint32_t i) {
        auto opened = open_kept_copy(group_.files[i]);
        return opened && !is_chosen(opened->meta) && holds_content(*opened, group_, buffer);
      });
      held_ = found ? Held::yes : Held::no;
    }
    return held_ == Held::yes;
  }

 private:
  bool is_chosen(const platform::Metadata& meta) const {
    return std::any_of(chosen_files_.begin(), chosen_files_.end(),
                       [&](const platform::Metadata& c) { return same_file(c, meta); });
  }

  const DupeGroup& group_;
  std::vector<platform::Metadata> chosen_files_;
  std::vector<uint32_t> present_;
  enum class Held : uint8_t { unknown, yes, no } held_ = Held::unknown;
};

// Deletes one copy; true when it is gone. Its rows go to `report`. It goes through the checks
// of every deletion, from the searched folder as it was searched, and is deleted only while it
// is the copy the search listed, of the group's size, holds the group's content and a kept copy
// does too (the size first: a copy of another size is not read).
bool delete_copy(const DupeGroup& group, const DupeFile& copy, const DupeResult& result,
                 const ProtectedLocations& locations, KeptCopies& kept, std::span<uint8_t> buffer,
                 DeleteReport& report, std::vector<NameDeleted>& names) {
  if (copy.rating == Rating::critical) {
    push_failure(report, copy.path, FailureReason::notAllowed, kCriticalCopyMessage);
    return false;
  }
  const ListedFile listed{result.disk_root(), result.root_identity, copy.disk_path(), copy.identity};
  const auto holds_group_content = [&](const OpenedFile& opened) {
    return opened.meta.size == group.bytes && kept.content_held(buffer) && holds_content(opened, group, buffer);
  };
  return delete_listed_file(listed, kChangedSinceSearch, kExpectedFileMessage, locations, holds_group_content, report,
                            names);
}

void delete_from_group(DupeGroup& group, const std::vector<uint32_t>& indices, const DupeResult& result,
                       const ProtectedLocations& locations, std::span<uint8_t> buffer, DeleteReport& report,
                       std::vector<NameDeleted>& names) {
  // Counted before the indices are compared with the group, so one beyond it still counts.
  if (indices.size() >= group.files.size()) {
    push_failure(report, group.files.front().path, FailureReason::notAllowed, kKeepOneCopyMessage);
    return;
  }
  if (indices.front() >= group.files.size()) return;  // names no copy
  KeptCopies kept(group, indices);
  if (!kept.any_present()) {
    push_failure(report, group.files.front().path, FailureReason::notAllowed, kKeepOneCopyMessage);
    return;
  }
  std::vector<uint32_t> deleted;
  for (uint32_t index : indices) {
    if (index >= group.files.size()) continue;
    if (delete_copy(group, group.files[index], result, locations, kept, buffer, report, names))
      deleted.push_back(index);
  }
  // Highest first, so each removal addresses the position the copy had in the result.
  for (auto it = deleted.rbegin(); it != deleted.rend(); ++it)
    group.files.erase(group.files.begin() + *it);
}

}  // namespace

DeleteReport delete_duplicates(DupeResult& result, const std::vector<DupSelection>& selections,
                               const ProtectedLocations& locations, const Rater& rater,
                               std::vector<NameDeleted>* names_deleted) {
  std::map<uint32_t, std::vector<uint32_t>> chosen;
  for (const auto& s : selections) chosen[s.group].push_back(s.index);
  struct Work {
    DupeGroup* group;
    std::vector<uint32_t> indices;
    DeleteReport report;
    std::vector<NameDeleted> names;
  };
  std::vector<Work> work;
  for (auto& [id, indices] : chosen) {
    auto group = std::find_if(result.groups.begin(), result.groups.end(),
                              [id = id](const DupeGroup& g) { return g.id == id; });
    if (group == result.groups.end()) continue;
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // The rating that decides is the one now (rules and marks may have changed since the
    // search), and the result shows it from here on. Rated here, on the calling thread.
    for (uint32_t i : indices)
      if (i < group->files.size())
        group->files[i].rating = rater.folder(platform::parent_path(group->files[i].disk_path()));
    work.push_back({&*group, std::move(indices), {}, {}});
  }

  // Groups share no file, so they are checked, read and deleted side by side: reading the
  // copies again is most of the time. One task per group, as in the search's passes; the
  // rows keep the order of the group ids.
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, work.size(), 1),
      [&](const tbb::blocked_range<size_t>& r) {
        std::vector<uint8_t> buffer(dupes::kHashChunk);
        for (size_t i = r.begin(); i != r.end(); ++i)
          delete_from_group(*work[i].group, work[i].indices, result, locations, buffer, work[i].report,
                            work[i].names);
      },
      tbb::simple_partitioner());
  DeleteReport report;
  for (auto& w : work) {
    merge_reports(report, std::move(w.report));
    if (names_deleted) names_deleted->insert(names_deleted->end(), w.names.begin(), w.names.end());
  }

  std::erase_if(result.groups, [](const DupeGroup& g) { return g.files.size() < 2; });
  result.wasted_bytes = wasted_bytes_of(result.groups);
  return report;
}

}  // namespace halvex
