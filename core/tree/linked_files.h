#pragma once
// The files that a scan met with several names (hard links), as the tree keeps them. Each is
// charged to one name, the first in the scan's order (breadth first, then listing order), and
// counts 0 bytes at the others; the tree keeps the folders of all its names so that, when the
// charged name is deleted, the charge moves on to the next one as a fresh scan would count it
// (linked_charges.h). Only files with several names are kept: an ordinary file costs nothing here.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace halvex {

struct LinkedFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t bytes = 0;       // size on disk, held in the charged folder's own bytes
  uint32_t first_name = 0;  // its names are LinkedFiles::folders[first_name, first_name + name_count)
  uint32_t name_count = 0;
  uint32_t charged = 0;     // the folder (node id) whose own bytes hold it; kNoNode when none
};

struct LinkedFiles {
  std::vector<LinkedFile> files;  // ordered by (device, inode)
  // The folder of each name, in the scan's order within each file; kNoNode once deleted.
  std::vector<uint32_t> folders;

  const LinkedFile* find(uint64_t device, uint64_t inode) const;
};

// One name of a file with several names, as the walk met it.
struct LinkedNameMet {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t bytes = 0;
  uint32_t folder = 0;
};

// The entry of `sorted` (a list ordered by device, then inode) for the file (device, inode),
// or sorted.end().
template <class Sorted>
auto find_linked(Sorted& sorted, uint64_t device, uint64_t inode) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), std::tie(device, inode),
                             [](const auto& f, const auto& key) { return std::tie(f.device, f.inode) < key; });
  if (it != sorted.end() && (it->device != device || it->inode != inode)) return sorted.end();
  return it;
}

// A file of one folder that the scan met with several names, and whether that folder's own
// bytes hold it (at its first name there in listing order).
struct LinkedName {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool charged = false;
};

}  // namespace halvex
