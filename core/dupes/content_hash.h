#pragma once
// BLAKE3 digests of file content as the duplicate search takes them: a quick digest of at
// most the first and last 64 KiB, and a digest of the whole content.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace halvex::dupes {

using Digest = std::array<uint8_t, 32>;

inline constexpr size_t kHashChunk = 64 * 1024;

// The first 64 KiB (fewer if the file ends sooner) and, when `recorded_size` exceeds 128 KiB,
// up to 64 KiB more from offset `recorded_size` - 64 KiB. None when the file cannot be opened
// or read. `buffer` is scratch space of at least kHashChunk bytes.
std::optional<Digest> quick_digest(const std::string& path, uint64_t recorded_size, std::span<uint8_t> buffer);

// The whole content, read in pieces of buffer.size() bytes until the end of the file.
std::optional<Digest> full_digest(const std::string& path, std::span<uint8_t> buffer);

// 64 lower-case hex digits, first byte first.
std::string to_hex(const Digest& d);

}  // namespace halvex::dupes
