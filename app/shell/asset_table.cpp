/*
 * Finds an embedded file by binary search over the key-sorted table and inflates its Brotli stream
 * into a string. Page hashes are found by a linear scan. A missing key and a damaged stream both
 * give nothing.
 */
#include "app/shell/asset_table.h"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace halvex::shell {

const AssetFile* AssetTable::find(std::string_view key) const {
  // lower_bound needs `files` sorted in byte order. It yields the first entry not below `key`, so
  // equality is still checked.
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const AssetFile& f, std::string_view k) { return f.key < k; });
  return it != files.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const AssetFile* file = find(key);
  if (file == nullptr) return std::nullopt;
  return brotli_decompress(file->brotli);
}

std::optional<std::span<const std::string_view>> AssetTable::hashes_of_page(std::string_view page) const {
  for (const PageHashes& p : page_hashes)
    if (p.page == page) return p.hashes;
  return std::nullopt;
}

std::optional<std::string> brotli_decompress(std::span<const uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  size_t in_left = stream.size();
  const uint8_t* in = stream.data();
  char chunk[65536];
  for (;;) {
    size_t out_left = sizeof chunk;
    auto* next_out = reinterpret_cast<uint8_t*>(chunk);
    BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &next_out, nullptr);
    // Only what was written is kept: a pass that produced 1000 bytes leaves out_left at 64536, so
    // 1000 bytes are appended.
    out.append(chunk, sizeof chunk - out_left);
    // Bytes left over after a complete stream make the whole result nothing.
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return in_left == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or the stream ended too early
  }
}

}  // namespace halvex::shell
