#pragma once
// The size on disk of a folder's whole subtree, as the scan counts it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/fs.h"
#include "core/types.h"

namespace halvex::apps {

// Size on disk of everything below a folder (links count 0, a file with several names below
// it once), 0 when it cannot be listed.
// Another file system or a mount below it is not entered, a file mounted below is not
// counted, and no link is followed, not even
// one put in place of a folder while it is measured. Runs on the shared data-parallel pool;
// no recursion on the call stack.
uint64_t folder_size(const platform::Fd& folder);

// A folder as measured: its size, and what lay under the mount points inside it, which the
// measure left out (each by the identity its name leads to once the mount is gone).
struct FolderMeasure {
  uint64_t bytes = 0;
  std::vector<FileIdentity> left_out;
};
FolderMeasure measure_folder(const platform::Fd& folder);
// The same for the folder at `path`; a link there is not followed (0).
uint64_t folder_size(const std::string& path);

}  // namespace halvex::apps
