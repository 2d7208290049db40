#include "core/dupes/content_hash.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

extern "C" {
#include "blake3_impl.h"
}

namespace halvex::dupes {

namespace {

static_assert(std::has_single_bit(kSubtreeBytes / BLAKE3_CHUNK_LEN) && kSubtreeBytes >= 2 * BLAKE3_CHUNK_LEN,
              "a subtree is a power of two of whole chunks");

using ChainingValue = std::array<uint8_t, BLAKE3_OUT_LEN>;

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

// How many bytes may be read between two questions to `stop`.
constexpr uint64_t kStopEvery = 4 << 20;

bool asked_to_stop(const StopFn& stop) { return stop && stop(); }

// Feeds the file from `offset` to its end.
bool hash_rest(const platform::Fd& file, uint64_t offset, std::span<uint8_t> buffer, blake3_hasher& h,
               const StopFn& stop) {
  uint64_t since_asked = kStopEvery;  // asked before the first read
  for (;;) {
    if (since_asked >= kStopEvery) {
      if (asked_to_stop(stop)) return false;
      since_asked = 0;
    }
    auto n = platform::read_at(file, offset, buffer);
    if (!n) return false;
    if (*n == 0) return true;
    blake3_hasher_update(&h, buffer.data(), *n);
    offset += *n;
    since_asked += *n;
  }
}

// The non-root chaining value of a whole subtree: `data` holds a power of two of chunks, at
// least two, and its first chunk is chunk number `first_chunk` of the file.
ChainingValue subtree_value(std::span<const uint8_t> data, uint64_t first_chunk) {
  size_t count = data.size() / BLAKE3_CHUNK_LEN;
  std::vector<const uint8_t*> inputs(count);
  std::vector<uint8_t> values(count * BLAKE3_OUT_LEN);
  std::vector<uint8_t> parents(count / 2 * BLAKE3_OUT_LEN);
  for (size_t i = 0; i < count; ++i) inputs[i] = data.data() + i * BLAKE3_CHUNK_LEN;
  blake3_hash_many(inputs.data(), count, BLAKE3_CHUNK_LEN / BLAKE3_BLOCK_LEN, IV, first_chunk, true, 0, CHUNK_START,
                   CHUNK_END, values.data());
  // Level by level: each pair of adjacent values is one parent node of a single block.
  for (; count > 1; count /= 2) {
    for (size_t i = 0; i < count / 2; ++i) inputs[i] = values.data() + i * 2 * BLAKE3_OUT_LEN;
    blake3_hash_many(inputs.data(), count / 2, 1, IV, 0, false, PARENT, 0, 0, parents.data());
    std::memcpy(values.data(), parents.data(), count / 2 * BLAKE3_OUT_LEN);
  }
  ChainingValue out;
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

ChainingValue parent_value(const ChainingValue& left, const ChainingValue& right) {
  uint8_t block[BLAKE3_BLOCK_LEN];
  std::memcpy(block, left.data(), BLAKE3_OUT_LEN);
  std::memcpy(block + BLAKE3_OUT_LEN, right.data(), BLAKE3_OUT_LEN);
  const uint8_t* input = block;
  ChainingValue out;
  blake3_hash_many(&input, 1, 1, IV, 0, false, PARENT, 0, 0, out.data());
  return out;
}

// Hashes the first `count` subtrees in parallel and leaves the hasher as if it had been fed
// them: its stack holds the merged values of the subtrees, one per set bit of the number of
// chunks so far (the stack's own rule), and its chunk counter points past them. Only
// nodes below the root are made here; the hasher finishes the rest and the root.
bool hash_subtrees(const platform::Fd& file, uint64_t count, blake3_hasher& h, const StopFn& stop) {
  constexpr uint64_t kChunksPerSubtree = kSubtreeBytes / BLAKE3_CHUNK_LEN;
  std::vector<ChainingValue> values(count);
  std::atomic<bool> failed{false};
  tbb::enumerable_thread_specific<std::vector<uint8_t>> buffers([] { return std::vector<uint8_t>(kSubtreeBytes); });
  tbb::parallel_for(uint64_t{0}, count, [&](uint64_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    if (asked_to_stop(stop)) {
      failed = true;
      return;
    }
    auto& buffer = buffers.local();
    auto n = platform::read_at(file, i * kSubtreeBytes, buffer);
    // A short read means the file shrank under us.
    if (!n || *n != buffer.size()) {
      failed = true;
      return;
    }
    values[i] = subtree_value(buffer, i * kChunksPerSubtree);
  });
  if (failed.load()) return false;

  std::vector<ChainingValue> stack;
  for (uint64_t i = 0; i < count; ++i) {
    // Before the subtree that starts after i subtrees, merge down to one value per set bit of i.
    while (stack.size() > static_cast<size_t>(std::popcount(i))) {
      ChainingValue right = stack.back();
      stack.pop_back();
      stack.back() = parent_value(stack.back(), right);
    }
    stack.push_back(values[i]);
  }
  while (stack.size() > static_cast<size_t>(std::popcount(count))) {
    ChainingValue right = stack.back();
    stack.pop_back();
    stack.back() = parent_value(stack.back(), right);
  }
  for (size_t i = 0; i < stack.size(); ++i) std::memcpy(h.cv_stack + i * BLAKE3_OUT_LEN, stack[i].data(), BLAKE3_OUT_LEN);
  h.cv_stack_len = static_cast<uint8_t>(stack.size());
  h.chunk.chunk_counter = count * kChunksPerSubtree;
  return true;
}

}  // namespace

std::optional<Digest> quick_digest(const platform::Fd& file, uint64_t recorded_size, std::span<uint8_t> buffer) {
  auto chunk = buffer.first(kHashChunk);
  blake3_hasher h;
  blake3_hasher_init(&h);
  if (!hash_chunk_at(file, 0, chunk, h)) return std::nullopt;
  // The tail is taken by the size the walk recorded, so files grouped by that size are read
  // at the same offsets.
  if (recorded_size > 2 * kHashChunk && !hash_chunk_at(file, recorded_size - kHashChunk, chunk, h))
    return std::nullopt;
  return finish(h);
}

std::optional<Digest> full_digest(const platform::Fd& file, std::span<uint8_t> buffer, const StopFn& stop) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  auto meta = platform::metadata_of(file);
  if (!meta) return std::nullopt;
  uint64_t offset = 0;
  if (meta->size >= kParallelFrom) {
    // At least one byte is left to the hasher, so that it makes the root itself.
    const uint64_t subtrees = (meta->size - 1) / kSubtreeBytes;
    if (!hash_subtrees(file, subtrees, h, stop)) return std::nullopt;
    offset = subtrees * kSubtreeBytes;
  }
  if (!hash_rest(file, offset, buffer, h, stop)) return std::nullopt;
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
