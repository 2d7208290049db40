#include "core/dupes/dupe_search.h"

#include <algorithm>
#include <map>
#include <memory>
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
#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"
#include "core/platform/volume_rule.h"
#include "core/text.h"

namespace halvex {

namespace {

using dupes::Digest;

// A folder the walk entered: its name and the folder that holds it, so that a path is
// spelled out only for what needs one.
struct Folder {
  size_t parent = 0;  // unused for the root
  std::string name;   // empty for the root
  uint32_t depth = 0;
};

struct Candidate {
  size_t folder = 0;  // in ListedFiles::folders
  std::string name;
  uint64_t size = 0;
  std::optional<uint64_t> modified;
  // Which file the listing showed: the one read later must be the same.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Positions in the list of candidates.
using Members = std::vector<size_t>;

struct DigestGroup {
  Digest digest;
  Members members;
};

constexpr uint64_t kListingReportEvery = 5000;
constexpr uint64_t kHashReportEvery = 500;

using SharedFd = std::shared_ptr<const platform::Fd>;

// Files are read after the walk, each opened by its path below the nearest folder still open:
// the walk keeps open every folder at a multiple of `anchor_every` levels of depth, at most a
// quarter of the descriptors the process may hold (and never more than 4096). When they
// would be more, every other one is closed and the step doubled, so opening a file costs a
// few levels' worth of path at any depth, however deep or wide the tree.
constexpr uint32_t kFirstAnchorEvery = 32;

// What the walk under the searched folder found: the folders it entered, the files that may
// have copies, and the folders kept open to read those files from.
struct ListedFiles {
  SharedFd root;
  std::vector<Folder> folders;  // the root first
  std::unordered_map<size_t, SharedFd> anchors;
  size_t max_anchors = std::clamp<uint64_t>(platform::open_files_limit() / 4, 16, 4096);
  uint32_t anchor_every = kFirstAnchorEvery;
  std::vector<Candidate> candidates;
  uint64_t files_seen = 0;
  uint64_t unreadable_dirs = 0;                 // folders below the root not listed
  std::optional<platform::OsError> root_error;  // the root itself could not be listed

  // The names from `ancestor` down to `folder`, joined by '/' ("" for the ancestor itself).
  std::string path_between(size_t ancestor, size_t folder) const {
    size_t size = 0;
    for (size_t f = folder; f != ancestor; f = folders[f].parent) size += folders[f].name.size() + 1;
    if (size == 0) return {};
    // Filled from its end, name by name up the tree.
    std::string out(size - 1, '/');
    size_t end = out.size();
    for (size_t f = folder; f != ancestor; f = folders[f].parent) {
      const std::string& name = folders[f].name;
      end -= name.size();
      name.copy(out.data() + end, name.size());
      if (end > 0) --end;
    }
    return out;
  }

  void keep_open(size_t folder, const SharedFd& dir) {
    if (folders[folder].depth % anchor_every != 0) return;
    if (anchors.size() >= max_anchors) {
      anchor_every *= 2;
      std::erase_if(anchors, [&](const auto& a) { return folders[a.first].depth % anchor_every != 0; });
      if (folders[folder].depth % anchor_every != 0 || anchors.size() >= max_anchors) return;
    }
    anchors.emplace(folder, dir);
  }

  // Only while it is still the regular file listed; never through a link or a mount point.
  Result<platform::Fd, platform::OsError> open(const Candidate& c) const {
    size_t base = c.folder;
    while (base != 0 && !anchors.contains(base)) base = folders[base].parent;
    const platform::Fd& base_fd = base == 0 ? *root : *anchors.at(base);
    return platform::open_listed_file_beneath(base_fd, platform::join_path(path_between(base, c.folder), c.name),
                                              c.device, c.inode);
  }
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
  size_t folder = 0;
  SharedFd parent;  // kept open until the last of its waiting subfolders is opened
  uint64_t device = 0;
};

// Depth first with an explicit stack; every entry is judged by its listing alone. Each folder
// is opened relative to its parent, as the scan does, so a folder costs the same at any
// depth. Links are never followed nor counted, a folder on another device or any mount root
// (a bind mount keeps its device) is not entered, and a file with several names is taken by
// its first name only. A folder counts as unreadable where the scan would say so: it could
// not be opened, its listing failed, or it gave names without metadata (readable but not
// searchable). When that is the root, the walk stops with its error.
ListedFiles list_files_under(const SharedFd& root, uint64_t root_device, uint64_t min_size,
                             const std::atomic<bool>& cancel, const DupeProgressFn& progress) {
  ListedFiles out;
  out.root = root;
  out.folders.push_back({});
  std::vector<PendingFolder> stack{{0, nullptr, root_device}};
  // Only files with more than one name are remembered; they are rare.
  std::unordered_set<FileId, FileIdHash> linked_seen;
  platform::ListedEntry entry;
  while (!stack.empty()) {
    PendingFolder pending = std::move(stack.back());
    stack.pop_back();
    if (cancel.load()) break;
    SharedFd dir = root;
    if (pending.parent) {
      auto opened = platform::open_dir_at(*pending.parent, out.folders[pending.folder].name);
      pending.parent.reset();
      if (!opened) {
        ++out.unreadable_dirs;
        continue;
      }
      dir = std::make_shared<const platform::Fd>(std::move(opened).value());
      out.keep_open(pending.folder, dir);
    }
    platform::FolderListing listing(*dir);
    std::optional<platform::OsError> denied;
    while (listing.next(entry)) {
      if (entry.error) {
        if (entry.error->kind() == platform::ErrorKind::permissionDenied) denied = entry.error;
        continue;
      }
      // A file mounted over another name shows the same content twice.
      const platform::OnVolume step = platform::stays_on_volume(entry, pending.device);
      if (step == platform::OnVolume::enter) {
        out.folders.push_back({pending.folder, std::string(entry.name), out.folders[pending.folder].depth + 1});
        stack.push_back({out.folders.size() - 1, dir, entry.device});
      }
      if (step != platform::OnVolume::count) continue;
      if (entry.links > 1 && !linked_seen.insert({entry.device, entry.inode}).second) continue;
      ++out.files_seen;
      if (entry.size < min_size) continue;
      std::optional<uint64_t> modified;
      if (entry.modified) modified = static_cast<uint64_t>(*entry.modified);
      out.candidates.push_back(
          {pending.folder, std::string(entry.name), entry.size, modified, entry.device, entry.inode});
    }
    if (auto unread = listing.error() ? listing.error() : denied) {
      if (pending.folder == 0) {
        out.root_error = unread;
        break;
      }
      ++out.unreadable_dirs;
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

// The full path of a folder found by the walk, and the rating of the copies in it.
using PathOf = std::function<std::string(size_t folder)>;
using RatingOf = std::function<Rating(size_t folder, const std::string& path)>;

DupeGroup make_group(const std::vector<Candidate>& candidates, const DigestGroup& found, const PathOf& path_of,
                     const RatingOf& rating_of) {
  DupeGroup group;
  group.bytes = candidates[found.members.front()].size;
  group.hash = dupes::to_hex(found.digest);
  for (size_t member : found.members) {
    const Candidate& c = candidates[member];
    std::string folder = path_of(c.folder);
    const Rating rating = rating_of(c.folder, folder);
    std::string path = platform::join_path(folder, c.name);
    group.files.push_back({lossy_text(path), c.modified, rating, std::move(path), FileIdentity{c.device, c.inode}});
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

Result<DupeResult, platform::OsError> find_duplicates(const std::string& root, uint64_t min_bytes, const Rater& rater,
                                                      const std::atomic<bool>& cancel, const DupeProgressFn& progress) {
  // A path is never cut short at a NUL byte: that would name another folder.
  if (root.find('\0') != std::string::npos) return err(platform::OsError::invalid_argument());
  auto canonical = canonical_path(root);
  if (!canonical) return err(canonical.error());
  // A root that cannot be opened (no permission, or a file) fails here, before any progress.
  auto root_dir = platform::open_dir(*canonical);
  if (!root_dir) return err(root_dir.error());
  auto root_meta = platform::metadata_of(*root_dir);
  if (!root_meta) return err(root_meta.error());
  const auto root_fd = std::make_shared<const platform::Fd>(std::move(root_dir).value());

  progress({DupeStage::listing, 0, 0});
  const uint64_t min_size = std::max<uint64_t>(min_bytes, 1);
  ListedFiles found = list_files_under(root_fd, root_meta->device, min_size, cancel, progress);
  if (found.root_error) return err(*found.root_error);

  progress({DupeStage::grouping, 0, found.candidates.size()});
  std::vector<Members> size_groups = group_by_size(found.candidates);

  // A file that may have copies but could not be opened for want of permission, or whose read
  // failed, was never compared: counted, so that the result does not read as complete.
  std::atomic<uint64_t> unreadable_files{0};
  auto open = [&](size_t member) {
    auto file = found.open(found.candidates[member]);
    if (!file && file.error().kind() == platform::ErrorKind::permissionDenied) ++unreadable_files;
    return file;
  };
  auto read_failed = [&](std::optional<Digest> digest) {
    if (!digest && !cancel.load()) ++unreadable_files;
    return digest;
  };
  progress({DupeStage::quickHash, 0, count_members(size_groups)});
  auto quick = hash_pass(
      size_groups, DupeStage::quickHash, dupes::kHashChunk,
      [&](size_t member, std::span<uint8_t> buf) -> std::optional<Digest> {
        auto file = open(member);
        if (!file) return std::nullopt;
        return read_failed(dupes::quick_digest(*file, found.candidates[member].size, buf));
      },
      cancel, progress);
  std::vector<Members> quick_groups;
  quick_groups.reserve(quick.size());
  for (auto& g : quick) quick_groups.push_back(std::move(g.members));

  progress({DupeStage::fullHash, 0, count_members(quick_groups)});
  // A cancel is seen inside a large file too, not only between files.
  const dupes::StopFn cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
  auto full = hash_pass(
      quick_groups, DupeStage::fullHash, dupes::kHashChunk,
      [&](size_t member, std::span<uint8_t> buf) -> std::optional<Digest> {
        auto file = open(member);
        if (!file) return std::nullopt;
        return read_failed(dupes::full_digest(*file, buf, cancelled));
      },
      cancel, progress);

  auto path_of = [&](size_t folder) {
    return folder == 0 ? *canonical : platform::join_path(*canonical, found.path_between(0, folder));
  };
  // Many copies share a folder: it is rated once.
  std::unordered_map<size_t, Rating> folder_ratings;
  auto rating_of = [&](size_t folder, const std::string& path) {
    auto it = folder_ratings.find(folder);
    if (it == folder_ratings.end()) it = folder_ratings.emplace(folder, rater.folder(path)).first;
    return it->second;
  };

  DupeResult result;
  result.root = lossy_text(*canonical);
  if (result.root != *canonical) result.os_root = *canonical;
  result.root_identity = FileIdentity{root_meta->device, root_meta->inode};
  for (const auto& g : full) result.groups.push_back(make_group(found.candidates, g, path_of, rating_of));
  std::stable_sort(result.groups.begin(), result.groups.end(),
                   [](const DupeGroup& a, const DupeGroup& b) { return wasted_by(a) > wasted_by(b); });
  for (size_t i = 0; i < result.groups.size(); ++i) result.groups[i].id = static_cast<uint32_t>(i);
  result.wasted_bytes = wasted_bytes_of(result.groups);
  result.files_scanned = found.files_seen;
  result.unreadable_dirs = found.unreadable_dirs;
  result.unreadable_files = unreadable_files.load();

  progress({DupeStage::done, 0, 0});
  result.cancelled = cancel.load();
  return result;
}

}  // namespace halvex
