#pragma once
// A streaming JSON writer: compact output straight into one growing buffer, keys in the
// order the caller writes them, texts escaped as the command records require.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::commands {

class JsonWriter {
 public:
  JsonWriter() { out_.reserve(128); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // An object key; the next call writes its value.
  void key(std::string_view name);

  void string(std::string_view text);
  void u64(uint64_t value);
  void i64(int64_t value);
  void boolean(bool value);
  void null();
  // An already written JSON value, inserted as it is.
  void raw(std::string_view json);

  void optional_string(const std::optional<std::string>& text) {
    if (text) string(*text); else null();
  }
  void optional_u64(const std::optional<uint64_t>& value) {
    if (value) u64(*value); else null();
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate() {
    if (need_comma_) out_ += ',';
    need_comma_ = false;
  }
  void open(char c) {
    separate();
    out_ += c;
  }
  void close(char c) {
    out_ += c;
    need_comma_ = true;
  }

  std::string out_;
  bool need_comma_ = false;  // a value was written in the open container
};

// Appends `text` as a JSON string: quotation mark and backslash escaped, \b \t \n \f \r,
// other controls below 0x20 as \u00XX (lower-case hex); everything else as its bytes.
void append_json_string(std::string& out, std::string_view text);

}  // namespace halvex::commands
