#pragma once
// Charging each file with several names to one folder of the tree, and moving the charge on
// when that name is deleted (the files themselves: linked_files.h).
#include <cstdint>
#include <vector>

#include "core/tree/linked_files.h"
#include "core/tree/scan_tree.h"

namespace halvex {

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

// The files with a remaining name directly in folder `id`, in (device, inode) order.
std::vector<LinkedName> linked_names_in(const ScanTree& tree, uint32_t id);

}  // namespace halvex
