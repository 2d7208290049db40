#pragma once
// A plain visit of a whole tree for walks that only look at its files: each folder is listed
// once and the volume rule decides what is entered and what is counted.
#include <functional>

#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"

namespace halvex::platform {

// Called for every file below the walked folder that stays on its volume (no link, nothing
// mounted), from several threads at once.
using FileVisitor = std::function<void(const ListedEntry& file)>;
// Called with the inode, on the walked folder's device, of what lies under each mount point
// the walk leaves out (a folder or a file mounted over): the entry its name leads to once the
// mount is gone.
using LeftOutVisitor = std::function<void(uint64_t inode)>;

// Visits the files below the open folder `root`, on the shared data-parallel pool. Each
// folder is opened by its name in its parent, already open, without following a link, so one
// swapped for a link while the walk runs is not entered; a folder that cannot be opened or
// listed is passed over. No recursion on the call stack and no path to resolve: the depth of
// the tree bears on neither.
void visit_files_on_volume(const Fd& root, const FileVisitor& visit, const LeftOutVisitor& left_out = {});

}  // namespace halvex::platform
