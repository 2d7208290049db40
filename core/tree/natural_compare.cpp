#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>

#include "core/tree/tree_queries.h"

namespace halvex {

namespace {

bool is_digit(UChar32 c) { return c >= '0' && c <= '9'; }

// Decodes the character at `i` (advancing it); invalid bytes read as U+FFFD.
UChar32 next_char(std::string_view s, int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c < 0 ? 0xFFFD : c;
}

// The full default lowercase mapping of one character, without context or locale: one to
// three code points.
struct Lowered {
  std::array<UChar32, 3> cps{};
  int count = 0;
};

Lowered lower(UChar32 c) {
  Lowered out;
  if (c < 0x80) {
    out.cps[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    out.count = 1;
    return out;
  }
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, c);
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  // A lone character has no context, so Final_Sigma never applies.
  const int32_t n = u_strToLower(dst, 8, src, src_len, "", &status);
  if (U_FAILURE(status)) {
    out.cps[0] = c;
    out.count = 1;
    return out;
  }
  for (int32_t i = 0; i < n && out.count < 3;) {
    UChar32 cp;
    U16_NEXT(dst, i, n, cp);
    out.cps[out.count++] = cp;
  }
  return out;
}

// The digit run starting at `i` (advancing past it), without its leading zeros.
std::string_view digit_run(std::string_view s, int32_t& i) {
  const auto len = static_cast<int32_t>(s.size());
  int32_t start = i;
  while (i < len && is_digit(static_cast<unsigned char>(s[i]))) ++i;
  int32_t first = start;
  while (first < i && s[first] == '0') ++first;
  return s.substr(first, i - first);
}

}  // namespace

// The key is built so that plain byte comparison gives the natural order:
// - a character becomes the UTF-8 of its lower-case mapping (one to three code points)
//   followed by a 0 byte, so mappings compare code point by code point and a shorter one
//   that is a prefix of a longer one comes first;
// - a run of ASCII digits becomes "0" (digits sort among characters as the code point of
//   any digit would), its length without leading zeros as four bytes, then those digits:
//   longer numbers are larger, equal lengths compare digit by digit.
std::string natural_key(std::string_view s) {
  std::string key;
  key.reserve(s.size() * 2);
  const auto len = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < len;) {
    if (is_digit(static_cast<unsigned char>(s[i]))) {
      const std::string_view run = digit_run(s, i);
      const auto n = static_cast<uint32_t>(run.size());
      key += '0';
      for (int shift = 24; shift >= 0; shift -= 8) key += static_cast<char>((n >> shift) & 0xff);
      key += run;
      continue;
    }
    const Lowered l = lower(next_char(s, i));
    for (int k = 0; k < l.count; ++k) {
      uint8_t buf[4];
      int32_t n = 0;
      U8_APPEND_UNSAFE(buf, n, l.cps[k]);
      key.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    key += '\0';
  }
  return key;
}

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  return natural_key(a).compare(natural_key(b)) <=> 0;
}

}  // namespace halvex

