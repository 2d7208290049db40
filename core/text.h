#pragma once
// Unicode text helpers shared by the core: lossy UTF-8 of OS bytes and the default
// (locale-free) full case mappings.
#include <string>
#include <string_view>

namespace halvex {

// The UTF-8 text of an OS path: every byte sequence that is not valid UTF-8 becomes one
// U+FFFD per maximal invalid subpart (the WHATWG/Unicode "best practice").
std::string lossy_text(std::string_view bytes);

// True when `s` is valid UTF-8 (the lossy text would be identical).
bool is_valid_utf8(std::string_view s);
// True when UTF-8 text holds nothing but Unicode White_Space (or nothing at all).
bool is_blank(std::string_view utf8);

// Full default lowercase mapping of UTF-8 text, with Final_Sigma; no locale rules.
std::string to_lower(std::string_view utf8);
// Full default uppercase mapping of UTF-8 text; no locale rules.
std::string to_upper(std::string_view utf8);

}  // namespace halvex
