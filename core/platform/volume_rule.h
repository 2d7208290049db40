#pragma once
// The rule every walk keeps: a link is never followed, and a walk never leaves the volume it
// started on. A bind mount keeps its source's device number, so a mount root is left out even
// on the walk's own device.
#include <cstdint>

#include "core/platform/fs.h"

namespace halvex::platform {

// What a walk may do with an entry it listed.
enum class OnVolume : uint8_t {
  enter,  // a folder of the walk's volume
  count,  // a file of the walk's volume
  skip,   // a link, or a folder or file mounted here from elsewhere: another place's data
};

// `root_device` is the device of the folder the walk started from.
constexpr OnVolume stays_on_volume(EntryKind kind, uint64_t device, bool mount_root, uint64_t root_device) {
  if (kind == EntryKind::link || device != root_device || mount_root) return OnVolume::skip;
  return kind == EntryKind::folder ? OnVolume::enter : OnVolume::count;
}

// For a listed entry too (a ListedEntry is its metadata).
inline OnVolume stays_on_volume(const Metadata& meta, uint64_t root_device) {
  return stays_on_volume(meta.kind, meta.device, meta.mount_root, root_device);
}

// Whether the file `meta` describes is another place's data: something mounted on it, or a
// file of another device than `root_device`. Never deleted from the folder it shows in.
inline bool mounted_here(const Metadata& meta, uint64_t root_device) {
  return meta.kind == EntryKind::file && stays_on_volume(meta, root_device) == OnVolume::skip;
}

// Whether the folder `meta` describes is another place's data from its top: something is mounted
// on it. Its size is not that of the folder it shows as.
inline bool folder_mounted_here(const Metadata& meta) {
  return meta.kind == EntryKind::folder && stays_on_volume(meta, meta.device) == OnVolume::skip;
}

}  // namespace halvex::platform
