#include "core/dupes/dupe_search.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "core/dupes/content_hash.h"
#include "core/path_key.h"
#include "core/platform/beneath.h"
#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex {

namespace {

using dupes::Digest;

struct Candidate {
  std::string path;
  uint64_t size = 0;
  std::optional<uint64_t> modified;
};

// The searched folder, open: every folder and file below it is opened relative to it, so
// that depth is no limit, no link is followed and no mount point is crossed.
struct SearchRoot {
  std::string path;
  platform::Fd fd;

  std::string_view relative(std::string_view full) const {
    if (full.size() <= path.size()) return {};
    return full.substr(path.ends_with('/') ? path.size() : path.size() + 1);
  }
  Result<platform::Fd, platform::OsError> open(std::string_view full, int flags) const {
    return platform::open_beneath(fd, relative(full), flags);
  }
};

// Positions in the list of candidates.
using Members = std::vector<size_t>;

struct DigestGroup {
  Digest digest;
  Members members;
};

constexpr uint64_t kListingReportEvery = 5000;
constexpr uint64_t kHashReportEvery = 500;

struct Walk {
  std::vector<Candidate> candidates;
  uint64_t files_seen = 0;
};

struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  size_t operator()(const FileId& id) const { return std::hash<uint64_t>()(id.inode * 31 + id.device); }
};

struct PendingFolder {
  std::string path;
  uint64_t device = 0;
};

// Depth first with an explicit stack; every entry is judged by its listing alone. Links are
// never followed nor counted, a folder on another device or any mount root (a bind mount keeps
// its device) is not entered, and a file with several names is taken by its first name only.
Walk walk(const SearchRoot& root, uint64_t root_device, uint64_t min_size, const std::atomic<bool>& cancel,
          const DupeProgressFn& progress) {
  Walk out;
  std::vector<PendingFolder> stack{{root.path, root_device}};
  // Only files with more than one name are remembered; they are rare.
  std::unordered_set<FileId, FileIdHash> linked_seen;
  platform::DirEntry entry;
  while (!stack.empty()) {
    PendingFolder folder = std::move(stack.back());
    stack.pop_back();
    if (cancel.load()) break;
    auto fd = root.open(folder.path, O_RDONLY | O_DIRECTORY);
    if (!fd) continue;
    auto reader = platform::DirReader::open(std::move(fd).value());
    if (!reader) continue;
    while (reader->next(entry)) {
      if (entry.error) continue;
      const auto& meta = entry.meta;
      if (meta.kind == platform::EntryKind::link) continue;
      if (meta.kind == platform::EntryKind::folder) {
        if (meta.device == folder.device && !meta.mount_root)
          stack.push_back({platform::join_path(folder.path, entry.name), meta.device});
        continue;
      }
      // A file mounted over another name shows the same content twice.
      if (meta.mount_root) continue;
      if (meta.links > 1 && !linked_seen.insert({meta.device, meta.inode}).second) continue;
      ++out.files_seen;
      if (meta.size < min_size) continue;
      std::optional<uint64_t> modified;
      if (meta.modified) modified = static_cast<uint64_t>(*meta.modified);
      out.candidates.push_back({platform::join_path(folder.path, entry.name), meta.size, modified});
    }
    if (out.files_seen % kListingReportEvery == 0) progress({DupeStage::listing, out.files_seen, 0});
  }
  return out;
}

// Candidates that share a size, two or more per group, larger files first so that the
// longest work starts early on the pool.
std::vector<Members> group_by_size(const std::vector<Candidate>& candidates) {
  std::unordered_map<uint64_t, Members> by_size;
  for (size_t i = 0; i < candidates.size(); ++i) by_size[candidates[i].size].push_back(i);
  std::vector<std::pair<uint64_t, Members>> kept;
  for (auto& [size, members] : by_size)
    if (members.size() >= 2) kept.emplace_back(size, std::move(members));
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Members> groups;
  groups.reserve(kept.size());
  for (auto& [size, members] : kept) groups.push_back(std::move(members));
  return groups;
}

size_t count_members(const std::vector<Members>& groups) {
  size_t n = 0;
  for (const auto& g : groups) n += g.size();
  return n;
}

// The digest of one candidate (by its position), or none when it cannot be read.
using HashFile = std::function<std::optional<Digest>(size_t member, std::span<uint8_t> buffer)>;

// One hash pass: each input group is handled by one worker, file after file; its files are
// split by digest and every digest shared by two or more files becomes an output group.
std::vector<DigestGroup> hash_pass(const std::vector<Members>& input, DupeStage stage, size_t buffer_size,
                                   const HashFile& hash, const std::atomic<bool>& cancel,
                                   const DupeProgressFn& progress) {
  const uint64_t total = count_members(input);
  std::atomic<uint64_t> counter{0};
  std::vector<std::vector<DigestGroup>> outputs(input.size());

  auto hash_group = [&](const Members& members, std::span<uint8_t> buffer) {
    std::vector<DigestGroup> entries;  // in order of first appearance
    std::map<Digest, size_t> entry_of;
    for (size_t member : members) {
      if (cancel.load()) break;
      if (auto digest = hash(member, buffer)) {
        auto [it, fresh] = entry_of.try_emplace(*digest, entries.size());
        if (fresh) entries.push_back({*digest, {}});
        entries[it->second].members.push_back(member);
      }
      uint64_t done = counter.fetch_add(1) + 1;
      if (done % kHashReportEvery == 0) progress({stage, done, total});
    }
    std::erase_if(entries, [](const DigestGroup& e) { return e.members.size() < 2; });
    return entries;
  };

  // One task per group: the groups come largest first, and a chunk of them on one worker
  // would make the largest files wait for each other.
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, input.size(), 1),
      [&](const tbb::blocked_range<size_t>& r) {
        std::vector<uint8_t> buffer(buffer_size);
        for (size_t i = r.begin(); i != r.end(); ++i) outputs[i] = hash_group(input[i], buffer);
      },
      tbb::simple_partitioner());

  std::vector<DigestGroup> joined;
  for (auto& out : outputs)
    for (auto& g : out) joined.push_back(std::move(g));
  return joined;
}

bool file_order(const DupeFile& a, const DupeFile& b) {
  if (a.modified != b.modified) return a.modified < b.modified;  // absent sorts first
  return a.path < b.path;  // byte order (char_traits<char> compares as unsigned)
}

DupeGroup make_group(const std::vector<Candidate>& candidates, const DigestGroup& found,
                     const std::function<Rating(const std::string&)>& rate_parent) {
  DupeGroup group;
  group.bytes = candidates[found.members.front()].size;
  group.hash = dupes::to_hex(found.digest);
  for (size_t member : found.members) {
    const Candidate& c = candidates[member];
    group.files.push_back({lossy_text(c.path), c.modified, rate_parent(platform::parent_path(c.path)), c.path});
  }
  std::stable_sort(group.files.begin(), group.files.end(), file_order);
  return group;
}

uint64_t wasted_by(const DupeGroup& g) { return (g.files.size() - 1) * g.bytes; }

}  // namespace

uint64_t wasted_bytes_of(const std::vector<DupeGroup>& groups) {
  uint64_t sum = 0;
  for (const auto& g : groups) sum += g.files.size() < 2 ? 0 : wasted_by(g);
  return sum;
}

Result<DupeResult, platform::OsError> search_duplicates(const std::string& root, uint64_t min_bytes,
                                                        const FolderRater& rate_folder,
                                                        const std::atomic<bool>& cancel,
                                                        const DupeProgressFn& progress) {
  // A path is never cut short at a NUL byte: that would name another folder.
  if (root.find('\0') != std::string::npos) return err(platform::OsError{EINVAL});
  auto canonical = canonical_path(root);
  if (!canonical) return err(canonical.error());
  progress({DupeStage::listing, 0, 0});
  const uint64_t min_size = std::max<uint64_t>(min_bytes, 1);

  // A root that cannot be opened or read (a file, say) is searched as an empty folder.
  SearchRoot opened{*canonical, {}};
  uint64_t root_device = 0;
  if (auto fd = platform::open_dir(*canonical)) {
    if (auto meta = platform::metadata_of(*fd)) {
      opened.fd = std::move(fd).value();
      root_device = meta->device;
    }
  }
  Walk found;
  if (opened.fd.valid()) found = walk(opened, root_device, min_size, cancel, progress);

  progress({DupeStage::grouping, 0, found.candidates.size()});
  std::vector<Members> size_groups = group_by_size(found.candidates);

  progress({DupeStage::quickHash, 0, count_members(size_groups)});
  auto open = [&](size_t member) { return opened.open(found.candidates[member].path, O_RDONLY); };
  auto quick = hash_pass(
      size_groups, DupeStage::quickHash, dupes::kHashChunk,
      [&](size_t member, std::span<uint8_t> buf) -> std::optional<Digest> {
        auto file = open(member);
        if (!file) return std::nullopt;
        return dupes::quick_digest(*file, found.candidates[member].size, buf);
      },
      cancel, progress);
  std::vector<Members> quick_groups;
  quick_groups.reserve(quick.size());
  for (auto& g : quick) quick_groups.push_back(std::move(g.members));

  progress({DupeStage::fullHash, 0, count_members(quick_groups)});
  auto full = hash_pass(
      quick_groups, DupeStage::fullHash, dupes::kHashChunk,
      [&](size_t member, std::span<uint8_t> buf) -> std::optional<Digest> {
        auto file = open(member);
        if (!file) return std::nullopt;
        return dupes::full_digest(*file, buf);
      },
      cancel, progress);

  // Many copies share a folder; rate each folder once.
  std::unordered_map<std::string, Rating> folder_ratings;
  auto rate_parent = [&](const std::string& folder) {
    auto it = folder_ratings.find(folder);
    if (it == folder_ratings.end()) it = folder_ratings.emplace(folder, rate_folder(folder)).first;
    return it->second;
  };

  DupeResult result;
  result.root = lossy_text(*canonical);
  if (result.root != *canonical) result.os_root = *canonical;
  for (const auto& g : full) result.groups.push_back(make_group(found.candidates, g, rate_parent));
  std::stable_sort(result.groups.begin(), result.groups.end(),
                   [](const DupeGroup& a, const DupeGroup& b) { return wasted_by(a) > wasted_by(b); });
  for (size_t i = 0; i < result.groups.size(); ++i) result.groups[i].id = static_cast<uint32_t>(i);
  result.wasted_bytes = wasted_bytes_of(result.groups);
  result.files_scanned = found.files_seen;

  progress({DupeStage::done, 0, 0});
  result.cancelled = cancel.load();
  return result;
}

}  // namespace halvex
