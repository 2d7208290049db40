#pragma once
// The texts in which argument decoding describes what it found and what it expected, in
// the exact words the interface has always received (see args.h).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace halvex::commands {

// The words of an enumeration, in code order.
using WordList = std::span<const std::string_view>;

// A text as a quoted literal: "\"", "\\", \t \r \n \0 escaped, other unprintable
// characters and leading combining marks as \u{hex}.
std::string debug_quoted(std::string_view text);

// A floating-point number in its shortest round-trip digits, always with a decimal point
// or an exponent: 3.0, 1000.0, 1.5, 1e20, 1.8446744073709552e19, -0.0.
std::string float_text(double value);

// What a JSON value is, as rejections name it: "null", "boolean `true`", "integer `5`",
// "floating point `3.0`", "string \"x\"", "sequence", "map".
std::string found_text(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(uint64_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
std::string unknown_variant(std::string_view word, WordList words);

}  // namespace halvex::commands
