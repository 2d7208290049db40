#pragma once
// The interface files compiled into the program: each file Brotli-compressed under its
// key (a path from the web root with a leading "/"), the CSP hashes of the script files
// and the per-page hashes of inline scripts. Generated at build time (embed/).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvex::shell {

struct AssetFile {
  std::string_view key;
  std::span<const uint8_t> brotli;
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetFile> files;  // sorted by key (byte order)
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;  // sorted by page

  const AssetFile* find(std::string_view key) const;
  // The decompressed bytes of `key`, nothing when absent (or when its stream is corrupt).
  std::optional<std::string> get(std::string_view key) const;
  // The inline-script hashes of one page, nothing for an unknown page.
  std::optional<std::span<const std::string_view>> hashes_of_page(std::string_view page) const;
};

// Decompresses a whole Brotli stream; nothing when it is not a complete, valid stream.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> stream);

}  // namespace halvex::shell
