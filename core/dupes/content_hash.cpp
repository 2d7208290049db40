#include "core/dupes/content_hash.h"

#include "blake3.h"
#include "core/platform/fs.h"

namespace halvex::dupes {

namespace {

Digest finish(blake3_hasher& h) {
  Digest d;
  blake3_hasher_finalize(&h, d.data(), d.size());
  return d;
}

// Fills the chunk from `offset` (short only at the end of the file) and feeds it to the hasher.
bool hash_chunk_at(const platform::Fd& file, uint64_t offset, std::span<uint8_t> chunk, blake3_hasher& h) {
  auto n = platform::read_at(file, offset, chunk);
  if (!n) return false;
  blake3_hasher_update(&h, chunk.data(), *n);
  return true;
}

}  // namespace

std::optional<Digest> quick_digest(const std::string& path, uint64_t recorded_size, std::span<uint8_t> buffer) {
  auto file = platform::open_file_read(path);
  if (!file) return std::nullopt;
  auto chunk = buffer.first(kHashChunk);
  blake3_hasher h;
  blake3_hasher_init(&h);
  if (!hash_chunk_at(*file, 0, chunk, h)) return std::nullopt;
  // The tail is taken by the size the walk recorded, so files grouped by that size are read
  // at the same offsets.
  if (recorded_size > 2 * kHashChunk && !hash_chunk_at(*file, recorded_size - kHashChunk, chunk, h))
    return std::nullopt;
  return finish(h);
}

std::optional<Digest> full_digest(const std::string& path, std::span<uint8_t> buffer) {
  auto file = platform::open_file_read(path);
  if (!file) return std::nullopt;
  blake3_hasher h;
  blake3_hasher_init(&h);
  uint64_t offset = 0;
  for (;;) {
    auto n = platform::read_at(*file, offset, buffer);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    blake3_hasher_update(&h, buffer.data(), *n);
    offset += *n;
  }
  return finish(h);
}

std::string to_hex(const Digest& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(d.size() * 2);
  for (uint8_t b : d) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

}  // namespace halvex::dupes
