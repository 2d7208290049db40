/*
 * Turns OS bytes into displayable UTF-8 and maps case with ICU's root locale. Input with no byte
 * of 0x80 or above takes a byte-for-byte path. Validation and the blank test share one decoding
 * loop that stops at the first invalid sequence or rejected code point. Case mapping goes through
 * a per-thread ICU case map and a buffer that is regrown and retried when too small.
 */
#include "core/text.h"

#include <memory>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace halvex {

namespace {

// An empty view counts as ASCII, so empty input takes the fast paths.
bool all_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// The root locale: default mappings, no Turkish/Lithuanian rules.
UCaseMap* root_case_map() {
  // Each thread opens its own map on first use, and the deleter closes it at thread exit. A failed
  // open throws from that thread's first call.
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapDeleter> m(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU case map unavailable");
    return m;
  }();
  return map.get();
}

using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view in, MapFn fn) {
  // Case mapping can grow text (up to three times per character); try once with room.
  std::string out(in.size() + in.size() / 2 + 16, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = fn(root_case_map(), out.data(), static_cast<int32_t>(out.size()), in.data(),
                   static_cast<int32_t>(in.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second pass fits exactly.
      out.assign(static_cast<size_t>(n), '\0');
      continue;
    }
    // Any other ICU failure gives back the input unchanged rather than an error.
    if (U_FAILURE(status)) return std::string(in);
    out.resize(static_cast<size_t>(n));
    return out;
  }
}

// True when `s` is valid UTF-8 and `accept` holds for each of its code points.
template <class Accept>
bool every_code_point(std::string_view s, Accept accept) {
  int32_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  while (i < len) {
    UChar32 c;
    // U8_NEXT sets c negative on an ill-formed sequence, so invalid UTF-8 fails the test. Empty
    // input passes.
    U8_NEXT(p, i, len, c);
    if (c < 0 || !accept(c)) return false;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  return every_code_point(s, [](UChar32) { return true; });
}

bool is_blank(std::string_view utf8) {
  // Empty text holds no code point, so it is blank.
  return every_code_point(utf8, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string lossy_text(std::string_view bytes) {
  // Valid input is returned as it is. The ASCII test runs first because it is cheaper.
  if (all_ascii(bytes) || is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  int32_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto len = static_cast<int32_t>(bytes.size());
  while (i < len) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);  // on error, skips one maximal invalid subpart
    // Each ill-formed subpart becomes one replacement character. Well-formed characters are copied
    // byte for byte from `start` to the advanced `i`.
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.data() + start, static_cast<size_t>(i - start));
  }
  return out;
}

std::string to_lower(std::string_view utf8) {
  if (all_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  // Non-ASCII text goes to ICU whole, so Final_Sigma sees each sigma's context.
  return map_case(utf8, &ucasemap_utf8ToLower);
}

std::string to_upper(std::string_view utf8) {
  if (all_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  // ICU's full mapping can lengthen text, which map_case's retry absorbs.
  return map_case(utf8, &ucasemap_utf8ToUpper);
}

}  // namespace halvex
