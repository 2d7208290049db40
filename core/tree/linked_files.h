#pragma once
// The files that a scan met with several names (hard links). Each is charged to one name, the
// first in the scan's order (breadth first, then listing order), and counts 0 bytes at the
// others; the tree keeps the folders of all its names so that, when the charged name is
// deleted, the charge moves on to the next one as a fresh scan would count it. Only files
// with several names are kept: an ordinary file costs nothing here.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace halvex {

struct ScanTree;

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

// Fills tree.linked from the names met, given in the scan's order, and takes each file's bytes
// off the own bytes of the folders of all its names but the first (which the walk counted
// too). Returns the bytes so taken off.
uint64_t charge_linked_files(ScanTree& tree, std::vector<LinkedNameMet> met);

// Records that one name of the file (device, inode) directly in `folder` was deleted; false
// when the scan met no such name (an ordinary file, or one linked since the scan). The charge
// moves only in settle_linked_charges.
bool forget_linked_name(ScanTree& tree, uint32_t folder, uint64_t device, uint64_t inode);

// Moves each file's charge to its first remaining name in a live folder, lowering and raising
// own bytes (the caller re-sums the tree). A file without such a name is charged nowhere.
void settle_linked_charges(ScanTree& tree);

// A file of one folder that the scan met with several names, and whether that folder's own
// bytes hold it (at its first name there in listing order).
struct LinkedName {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool charged = false;
};

// The files with a remaining name directly in folder `id`, in (device, inode) order.
std::vector<LinkedName> linked_names_in(const ScanTree& tree, uint32_t id);

}  // namespace halvex
