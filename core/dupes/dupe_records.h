#pragma once
// The records of the duplicate finder: what a search answers, how the user names a copy to
// delete, and the progress messages of a search.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"

namespace halvex {

// One copy in a group.
struct DupeFile {
  std::string path;                 // lossy UTF-8 text of the file's path
  std::optional<uint64_t> modified; // seconds since 1970; absent before 1970
  Rating rating = Rating::warning;  // the rating of the folder that holds the file
  // The path as the operating system names it; differs from `path` only when the name is not
  // valid UTF-8. Deleting goes by this one, so that a lossy text can never name another file.
  std::string os_path;
  // The file the search listed (not in the JSON): deleting refuses any other put in its place.
  FileIdentity identity{};
  bool operator==(const DupeFile&) const = default;

  const std::string& disk_path() const { return os_path.empty() ? path : os_path; }
};

// Files with identical content. Ids are positions at the end of the search; deleting copies
// later keeps them, so gaps may appear.
struct DupeGroup {
  uint32_t id = 0;
  uint64_t bytes = 0;      // logical size of one copy
  std::string hash;        // BLAKE3 of the whole content, 64 lower-case hex digits
  std::vector<DupeFile> files;  // two or more
  bool operator==(const DupeGroup&) const = default;
};

struct DupeResult {
  std::string root;  // the canonical root as lossy text
  std::vector<DupeGroup> groups;
  uint64_t wasted_bytes = 0;   // sum of (files - 1) * bytes over the groups
  uint64_t files_scanned = 0;  // every file the walk saw, whatever its size
  bool cancelled = false;
  // Folders under the root whose listing failed: their files took no part.
  uint64_t unreadable_dirs = 0;
  // Files of a size another file has that could not be read (no permission, a read error): they
  // took no part either.
  uint64_t unreadable_files = 0;
  // The root as the operating system names it, when that differs from `root` (see DupeFile).
  std::string os_root;
  // Names this list as the interface was given it: a choice of copies made in it is refused
  // once the kept result is another (a later search) or has changed (positions shifted by a
  // delete). Given by the command layer; 0 from the search itself.
  uint64_t result_id = 0;
  // The searched folder as the search opened it (not in the JSON): deleting reaches each copy
  // from it, and refuses when its path leads to another folder now.
  std::optional<FileIdentity> root_identity{};
  bool operator==(const DupeResult&) const = default;

  const std::string& disk_root() const { return os_root.empty() ? root : os_root; }
};

// One copy the user chose to delete: a group id and a position in that group's files.
struct DupSelection {
  uint32_t group = 0;
  uint32_t index = 0;
  bool operator==(const DupSelection&) const = default;
};

enum class DupeStage : uint8_t { listing = 0, grouping = 1, quickHash = 2, fullHash = 3, done = 4 };

struct DupeProgress {
  DupeStage stage = DupeStage::listing;
  uint64_t done = 0;
  uint64_t total = 0;
  bool operator==(const DupeProgress&) const = default;
};

// Called from the searching thread and from pool workers, possibly at the same moment.
using DupeProgressFn = std::function<void(const DupeProgress&)>;

// (files - 1) * bytes summed over the groups.
uint64_t wasted_bytes_of(const std::vector<DupeGroup>& groups);

}  // namespace halvex
