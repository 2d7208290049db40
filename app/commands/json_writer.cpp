/*
 * Implements the writer's value methods over one buffer. Every value first calls separate(), which
 * writes a comma only when need_comma_ says a value already stands in the open container. Each
 * value then sets need_comma_ so that the next one gets a comma. key() leaves need_comma_ false,
 * so its value follows the colon directly.
 */
#include "app/commands/json_writer.h"

#include <charconv>

namespace halvex::commands {

namespace {
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

template <class Int>
void append_number(std::string& out, Int value) {
  // 24 bytes hold the longest 64-bit value: 20 digits, or 19 digits with a minus sign.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}
}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Unescaped bytes are copied in runs. For a"b the run a is appended, then \", then b after the
  // loop. Bytes 0x80 and above are never escaped.
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out += '"';
}

void JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
}

void JsonWriter::string(std::string_view text) {
  separate();
  append_json_string(out_, text);
  need_comma_ = true;
}

void JsonWriter::u64(uint64_t value) {
  separate();
  append_number(out_, value);
  need_comma_ = true;
}

void JsonWriter::i64(int64_t value) {
  separate();
  append_number(out_, value);
  need_comma_ = true;
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  need_comma_ = true;
}

void JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
}

void JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  need_comma_ = true;
}

}  // namespace halvex::commands
