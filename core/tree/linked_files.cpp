/*
 * Looks up one multi-named file by (device, inode) in the sorted list, or returns null.
 */
#include "core/tree/linked_files.h"

namespace halvex {

const LinkedFile* LinkedFiles::find(uint64_t device, uint64_t inode) const {
  auto it = find_linked(files, device, inode);
  return it == files.end() ? nullptr : &*it;
}

}  // namespace halvex
