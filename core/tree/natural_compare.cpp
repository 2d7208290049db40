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

std::strong_ordering natural_compare(std::string_view a, std::string_view b) {
  const auto a_len = static_cast<int32_t>(a.size());
  const auto b_len = static_cast<int32_t>(b.size());
  int32_t i = 0, j = 0;
  for (;;) {
    if (i >= a_len) return j >= b_len ? std::strong_ordering::equal : std::strong_ordering::less;
    if (j >= b_len) return std::strong_ordering::greater;

    if (is_digit(static_cast<unsigned char>(a[i])) && is_digit(static_cast<unsigned char>(b[j]))) {
      const std::string_view x = digit_run(a, i);
      const std::string_view y = digit_run(b, j);
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (const int c = x.compare(y); c != 0) return c <=> 0;
      continue;
    }

    const Lowered x = lower(next_char(a, i));
    const Lowered y = lower(next_char(b, j));
    for (int k = 0; k < x.count && k < y.count; ++k)
      if (x.cps[k] != y.cps[k]) return x.cps[k] <=> y.cps[k];
    if (x.count != y.count) return x.count <=> y.count;
  }
}

}  // namespace halvex

namespace halvex {

namespace {

constexpr uint64_t kLowBits = (uint64_t{1} << 42) - 1;

// One character's lower-case mapping packed into a word; words compare like the mapped
// code-point sequences (a shorter mapping that is a prefix of a longer one comes first).
uint64_t pack(const Lowered& l) {
  uint64_t w = 0;
  for (int k = 0; k < 3; ++k) w = (w << 21) | (k < l.count ? static_cast<uint64_t>(l.cps[k]) : 0);
  return w;
}

bool is_digit_word(uint64_t w) { return (w & kLowBits) == 0 && (w >> 42) >= '0' && (w >> 42) <= '9'; }

std::span<const uint64_t> digit_run(std::span<const uint64_t> s, size_t& i) {
  size_t start = i;
  while (i < s.size() && is_digit_word(s[i])) ++i;
  while (start < i && (s[start] >> 42) == '0') ++start;
  return s.subspan(start, i - start);
}

}  // namespace

void append_natural_key(std::string_view s, std::vector<uint64_t>& out) {
  const auto len = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < len;) out.push_back(pack(lower(next_char(s, i))));
}

std::strong_ordering natural_compare_keys(std::span<const uint64_t> a, std::span<const uint64_t> b) {
  size_t i = 0, j = 0;
  for (;;) {
    if (i >= a.size()) return j >= b.size() ? std::strong_ordering::equal : std::strong_ordering::less;
    if (j >= b.size()) return std::strong_ordering::greater;
    if (is_digit_word(a[i]) && is_digit_word(b[j])) {
      auto x = digit_run(a, i);
      auto y = digit_run(b, j);
      if (x.size() != y.size()) return x.size() <=> y.size();
      for (size_t k = 0; k < x.size(); ++k)
        if (x[k] != y[k]) return x[k] <=> y[k];
      continue;
    }
    if (a[i] != b[j]) return a[i] <=> b[j];
    ++i;
    ++j;
  }
}

}  // namespace halvex
