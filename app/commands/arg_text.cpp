/*
 * Builds the wording of argument errors: each builder formats one fixed message, and found_text
 * names a JSON value by its type, quoting strings with debug_quoted and writing floats with
 * float_text.
 */
#include "app/commands/arg_text.h"

#include <charconv>
#include <cstdlib>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace halvex::commands {

namespace {

// Space is kept literal before the category test, which would otherwise escape it as a space
// separator; controls, format characters, surrogates, private use, unassigned code points and the
// other separators are escaped.
bool printable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // U8_NEXT advances i past one code point, or past an ill-formed sequence with c set negative.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {  // not UTF-8: never reaches here from parsed JSON, but stay readable
      out += fmt::format("\\x{:02x}", bytes[start]);
      continue;
    }
    switch (c) {
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || !printable(c))
      out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    else
      out.append(text.substr(start, i - start));
  }
  out += '"';
  return out;
}

std::string float_text(double value) {
  // Shortest round-trip digits and decimal exponent, laid out without or with an exponent
  // depending on where the decimal point falls.
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that round-trip, e.g. 1234.5 as
  // 1.2345e+03.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, end - buf);
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  // atoi reads the signed exponent, e.g. "+03" as 3.
  const int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Zero of either sign is written as 0.0 after any sign already written, so -0.0 stays -0.0.
  if (digits == "0") return out + "0.0";

  const int length = static_cast<int>(digits.size());
  // Trace 1234.5: digits 12345, exp10 3, k -1, point 4, so the second branch writes 1234.5.
  const int k = exp10 - (length - 1);  // value = digits * 10^k
  const int point = length + k;        // digits before the decimal point
  // Whole numbers of up to 16 digits get their zeros and .0, e.g. 100 (digits 1, k 2) as 100.0.
  if (k >= 0 && point <= 16) {
    out += digits;
    out.append(k, '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, point);
    out += '.';
    out += digits.substr(point);
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(-point, '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += fmt::format("e{}", point - 1);
  } else {
    out += digits.substr(0, 1);
    out += '.';
    out += digits.substr(1);
    out += fmt::format("e{}", point - 1);
  }
  return out;
}

std::string found_text(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case Type::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case Type::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Type::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    // Any other type, such as binary, is named a byte array.
    default: return "byte array";
  }
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found_text(found), expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(uint64_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

// Two words are joined by "or", more as a list: a, b, c give one of `a`, `b`, `c`.
std::string unknown_variant(std::string_view word, WordList words) {
  std::string expected;
    if (words.size() == 0) {
    expected = "there are no variants";
  } else if (words.size() == 1) {
    expected = fmt::format("`{}`", words[0]);
  } else if (words.size() == 2) {
    expected = fmt::format("`{}` or `{}`", words[0], words[1]);
  } else {
    expected = "one of ";
    for (size_t i = 0; i < words.size(); ++i) expected += fmt::format("{}`{}`", i ? ", " : "", words[i]);
  }
  return fmt::format("unknown variant `{}`, expected {}", word, expected);
}

}  // namespace halvex::commands
