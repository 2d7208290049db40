#pragma once
// BLAKE3 digests of file content as the duplicate search takes them: a quick digest of at
// most the first and last 64 KiB, and a digest of the whole content.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/platform/fs.h"

namespace halvex::dupes {

using Digest = std::array<uint8_t, 32>;

inline constexpr size_t kHashChunk = 64 * 1024;

// Large files are hashed as BLAKE3 subtrees of this many bytes on the shared pool.
inline constexpr uint64_t kSubtreeBytes = uint64_t{1} << 20;
// From this size on a whole-content digest is taken in parallel.
inline constexpr uint64_t kParallelFrom = 8 * kSubtreeBytes;

// The first 64 KiB (fewer if the file ends sooner) and, when `recorded_size` exceeds 128 KiB,
// up to 64 KiB more from offset `recorded_size` - 64 KiB. None when a read fails. `buffer` is
// scratch space of at least kHashChunk bytes.
std::optional<Digest> quick_digest(const platform::Fd& file, uint64_t recorded_size, std::span<uint8_t> buffer);

// Asked while a digest is taken; true ends it early. Called from several threads at once.
using StopFn = std::function<bool()>;

// The whole content up to the end of the file. Below kParallelFrom bytes it is read in
// pieces of buffer.size() bytes; larger files are cut into subtrees of kSubtreeBytes that
// are read and hashed in parallel and joined as BLAKE3's tree joins them (the same digest).
// None when a read fails, the file shrinks while it is read, or `stop` answers true; it is
// asked before each few MiB, so a huge file does not keep a cancelled search waiting.
std::optional<Digest> full_digest(const platform::Fd& file, std::span<uint8_t> buffer, const StopFn& stop = {});

// 64 lower-case hex digits, first byte first.
std::string to_hex(const Digest& d);

}  // namespace halvex::dupes
