#pragma once
// Reading a whole small file (package database, launchers, metadata) into memory. What is
// read may have been put there by anyone who can write to the folder: it is opened without
// blocking, must be a regular file and is read only up to a cap.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/beneath.h"
#include "core/platform/fs.h"

namespace halvex::apps {

// Caps on what is read: a launcher or a metainfo document, and one of dpkg's status file or
// file lists (a few MiB on a large system).
inline constexpr uint64_t kMetadataFileCap = uint64_t{4} << 20;
inline constexpr uint64_t kPackageDatabaseCap = uint64_t{256} << 20;

// The bytes of the regular file at `relative` inside `folder`, opened as
// platform::open_regular_file_inside does with `links`; nothing when it cannot be opened or
// read, is not a regular file (a FIFO, a device, a folder), or holds more than `max_bytes`.
std::optional<std::string> read_file_text(const platform::Fd& folder, std::string_view relative,
                                          platform::InsideLinks links, uint64_t max_bytes);

}  // namespace halvex::apps
