/*
 * Checks the bundled BLAKE3 hasher against fixed digests for short inputs and, when the b3sum
 * command is installed, against its output for a generated 300000-byte file.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "blake3.h"
#include "support/temp_dir.h"

namespace {
// Hashes the bytes in one update and returns the default 32-byte output as 64 lowercase hex
// digits, high nibble first.
std::string hex_digest(const void* data, size_t len) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, data, len);
  std::array<uint8_t, BLAKE3_OUT_LEN> out;
  blake3_hasher_finalize(&h, out.data(), out.size());
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : out) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
}  // namespace

TEST(Blake3, KnownDigests) {
  EXPECT_EQ(hex_digest("", 0), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(hex_digest("abc", 3), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(Blake3, AgreesWithB3sumOnAFile) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  halvex::test::TempDir dir;
  // Large enough for the SIMD paths (many 1 KiB chunks), with varied content.
  std::string data;
  // The pattern mixes i*131 with i/7 so the content does not repeat in short cycles; 300000 bytes
  // span 293 one-KiB chunks.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>((i * 131 + i / 7) & 0xff);
  halvex::test::write_text(dir / "f", data);
  std::string cmd = "b3sum --no-names " + (dir / "f");
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[128] = {};
  // With --no-names b3sum prints just the digest and a newline; only the first 64 characters are
  // compared.
  ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
  ::pclose(p);
  EXPECT_EQ(std::string(buf, 64), hex_digest(data.data(), data.size()));
}
