#pragma once
// How a listed entry that is not a folder counts in the sizes: one rule for the walk and for a
// folder's file list, so that the two always agree.
#include <cstdint>

#include "core/platform/folder_listing.h"
#include "core/platform/volume_rule.h"

namespace halvex {

struct FileCount {
  // A symbolic link, or a file mounted here (bind-mounted over this name, or from another
  // device): another place's data, a file of 0 bytes.
  bool link_or_mount = false;
  // What this name adds before a file with several names is counted once: the bytes the file
  // system allocated, 0 for a link or a mount.
  uint64_t bytes = 0;
  // A file with several names (hard links): its bytes count at one of its names only.
  bool several_names = false;
};

// `entry` is a file or a link listed in a folder on the volume `device`.
inline FileCount count_listed_file(const platform::ListedEntry& entry, uint64_t device) {
  if (platform::stays_on_volume(entry, device) != platform::OnVolume::count) return {.link_or_mount = true};
  return {.bytes = entry.allocated, .several_names = entry.links > 1};
}

}  // namespace halvex
