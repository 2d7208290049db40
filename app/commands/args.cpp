/*
 * Decodes a command call's JSON arguments in two stages. parse_args runs the text through
 * ArgsBuilder, a SAX handler that rebuilds the value and records, by JSON pointer, every key that
 * one object held more than once. ArgReader then reads one key at a time: find or require locates
 * the value, and decode runs one of the anonymous-namespace readers, each returning Result with a
 * reason. An error is turned into ArgRejected by reject. selections is the only reader that
 * consults repeated_keys, matching each list element by the pointer "/key/index".
 */
#include "app/commands/args.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <set>

#include "app/commands/arg_text.h"
#include "core/result.h"

namespace halvex::commands {

namespace {

using json = nlohmann::json;
using Reason = std::string;

// Only the bounds that can be crossed are checked. An unsigned value can only exceed Int's max,
// and the parser stores a non-negative integer as unsigned, so a value reaching the signed branch
// is negative and needs only the lower bound. For u32, 5000000000 and -1 are both refused as
// "integer `…`". For i64, an unsigned value above INT64_MAX is refused. Floats, strings and every
// other kind get invalid_type.
template <class Int>
Result<Int, Reason> read_integer(const json& v, std::string_view type_name) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
      return err(invalid_value(fmt::format("integer `{}`", n), type_name));
    return static_cast<Int>(n);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < static_cast<int64_t>(std::numeric_limits<Int>::min()))
      return err(invalid_value(fmt::format("integer `{}`", n), type_name));
    return static_cast<Int>(n);
  }
  return err(invalid_type(v, type_name));
}

Result<uint32_t, Reason> read_u32(const json& v) { return read_integer<uint32_t>(v, "u32"); }

Result<std::string, Reason> read_string(const json& v) {
  if (!v.is_string()) return err(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// The search is linear, so the first equal word gives the position. With kSortDirWords, "desc" and
// {"desc": null} both answer 1. {"desc": 1} is refused as not "unit", and {} or a two-key object
// as not a "map with a single key".
Result<size_t, Reason> read_word(const json& v, WordList words) {
  auto position = [&](std::string_view word) -> std::optional<size_t> {
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == word) return i;
    return std::nullopt;
  };
  if (v.is_string()) {
    const auto& word = v.get_ref<const std::string&>();
    if (auto i = position(word)) return *i;
    return err(unknown_variant(word, words));
  }
  if (v.is_object()) {
    if (v.size() != 1) return err(invalid_value("map", "map with a single key"));
    const auto entry = v.begin();
    auto i = position(entry.key());
    if (!i) return err(unknown_variant(entry.key(), words));
    if (!entry.value().is_null()) return err(invalid_type(entry.value(), "unit"));
    return *i;
  }
  return err(invalid_type(v, "string or map"));
}

// Elements are read in order, and the first failure returns that element's reason unchanged, with
// no index attached.
template <class T, class ReadOne>
Result<std::vector<T>, Reason> read_list(const json& v, ReadOne&& read_one) {
  if (!v.is_array()) return err(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    auto item = read_one(element);
    if (!item) return err(std::move(item.error()));
    out.push_back(std::move(item.value()));
  }
  return out;
}

constexpr std::string_view kSelectionName = "struct DupSelection";

// `repeated`: the keys the object held more than once (see CallArgs).
Result<DupSelection, Reason> read_selection(const json& v, const std::vector<std::string>* repeated) {
  // The array form is exactly [group, index]. For [7], the missing second element gives
  // invalid_length(1, …). For [1,2,3], both elements are read first and then the third gives
  // invalid_length(3, …), so a bad element is reported before the excess length.
  if (v.is_array()) {
    uint32_t parts[2];
    for (size_t i = 0; i < 2; ++i) {
      if (i >= v.size()) return err(invalid_length(i, "struct DupSelection with 2 elements"));
      auto n = read_u32(v[i]);
      if (!n) return err(std::move(n.error()));
      parts[i] = *n;
    }
    if (v.size() > 2) return err(invalid_length(v.size(), "fewer elements in array"));
    return DupSelection{parts[0], parts[1]};
  }
  if (v.is_object()) {
    // Each must be given once: of two, the reader would silently act on one.
    if (repeated) {
      for (std::string_view field : {"group", "index"})
        if (std::find(repeated->begin(), repeated->end(), field) != repeated->end()) return err(duplicate_field(field));
    }
    // Keys in the object's (sorted) order; other keys ignored.
    std::optional<uint32_t> group, index;
    for (const auto& [key, value] : v.items()) {
      if (key != "group" && key != "index") continue;
      auto n = read_u32(value);
      if (!n) return err(std::move(n.error()));
      (key == "group" ? group : index) = *n;
    }
    // When both fields are absent, the missing "group" is the one reported.
    if (!group) return err(missing_field("group"));
    if (!index) return err(missing_field("index"));
    return DupSelection{*group, *index};
  }
  return err(invalid_type(v, kSelectionName));
}

}  // namespace

// Digits are accumulated in 64 bits and checked after each one. The value never exceeds 4294967295
// before a multiply, so it cannot wrap. "__CHANNEL__:+007" gives 7. "__CHANNEL__:4294967296",
// "__CHANNEL__:" and "__CHANNEL__:-1" give nothing.
std::optional<uint32_t> parse_channel_id(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  std::string_view number = text.substr(kChannelPrefix.size());
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

namespace {

// Builds the value as nlohmann's own DOM parser would, and notes every object key met a
// second time in the same object.
class ArgsBuilder : public nlohmann::json_sax<json> {
 public:
  explicit ArgsBuilder(CallArgs& out) : out_(out) {}

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  // A key always arrives inside an object, so levels_ has a back. The key is listed under that
  // object's pointer at most once, however often it repeats. {"a":1,"a":2,"a":3} yields
  // repeated_keys[""] = {"a"}, and the value keeps a = 3.
  bool key(string_t& k) override {
    Level& level = levels_.back();
    if (!level.seen.insert(k).second) {
      auto& keys = out_.repeated_keys[pointer()];
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    level.key = std::move(k);
    return true;
  }
  // Returning false makes sax_parse fail, so parse_args discards whatever was built.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Level {
    json* value;            // stays in place while the level is open: nothing is added beside it
    std::string token;      // its JSON-pointer token within its parent ("" for the top level)
    std::string key;        // the object's current key
    std::set<std::string> seen;
  };

  // JSON-pointer escaping, applied character by character so nothing is escaped twice: "a/b~c"
  // becomes "a~1b~0c".
  static std::string escaped_token(std::string_view raw) {
    std::string out;
    for (char c : raw) {
      if (c == '~')
        out += "~0";
      else if (c == '/')
        out += "~1";
      else
        out += c;
    }
    return out;
  }

  // Level 0 is the top value, whose token is empty, so it is skipped. For {"sel":[{…}]}, inside
  // the element object the levels are top, "sel" and "0", giving "/sel/0".
  std::string pointer() const {
    std::string out;
    for (size_t i = 1; i < levels_.size(); ++i) out += "/" + levels_[i].token;
    return out;
  }

  // Places a value where the parser stands: the top, the next element of an array, or the
  // current key of an object (a repeated key replaces the earlier value).
  json* place(json v, std::string* token) {
    if (levels_.empty()) {
      out_.value = std::move(v);
      return &out_.value;
    }
    Level& level = levels_.back();
    json& parent = *level.value;
    if (parent.is_array()) {
      // The array token is the element's index, taken before the push.
      if (token) *token = std::to_string(parent.size());
      parent.push_back(std::move(v));
      return &parent.back();
    }
    if (token) *token = escaped_token(level.key);
    // operator[] creates the slot or overwrites it, so a repeated key's later value wins.
    json& slot = parent[level.key];
    slot = std::move(v);
    return &slot;
  }
  bool put(json v) {
    place(std::move(v), nullptr);
    return true;
  }
  bool open(json v) {
    std::string token;
    json* placed = place(std::move(v), &token);
    levels_.push_back(Level{placed, std::move(token), {}, {}});
    return true;
  }
  bool close() {
    levels_.pop_back();
    return true;
  }

  CallArgs& out_;
  std::vector<Level> levels_;
};

}  // namespace

CallArgs parse_args(std::string_view json_text) {
  CallArgs args;
  ArgsBuilder builder(args);
  // On failure a fresh CallArgs is returned, dropping any partial value and repeated keys: the
  // value is null and repeated_keys is empty.
  if (!json::sax_parse(json_text, &builder)) return CallArgs{};
  return args;
}

const json* ArgReader::find(std::string_view key) const {
  // When the arguments are not an object, every key counts as absent. require then rejects and the
  // optional readers give nothing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void ArgReader::reject(std::string_view key, std::string_view reason) const {
  throw ArgRejected{fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason)};
}

const json& ArgReader::require(std::string_view key) const {
  const json* v = find(key);
  // The reason repeats the command and key, giving, for example, "invalid args `ids` for command
  // `delete_safe`: command delete_safe missing required key ids".
  if (!v) reject(key, fmt::format("command {} missing required key {}", command_, key));
  return *v;
}

template <class Decode>
auto ArgReader::decode(std::string_view key, const json& value, Decode&& fn) const {
  auto result = fn(value);
  // reject never returns, so value() is reached only on success.
  if (!result) reject(key, result.error());
  return std::move(result.value());
}

std::string ArgReader::string(std::string_view key) const { return decode(key, require(key), read_string); }

bool ArgReader::boolean(std::string_view key) const {
  return decode(key, require(key), [](const json& v) -> Result<bool, Reason> {
    if (!v.is_boolean()) return err(invalid_type(v, "a boolean"));
    return v.get<bool>();
  });
}

uint32_t ArgReader::u32(std::string_view key) const { return decode(key, require(key), read_u32); }

uint64_t ArgReader::u64(std::string_view key) const {
  return decode(key, require(key), [](const json& v) { return read_integer<uint64_t>(v, "u64"); });
}

int64_t ArgReader::i64(std::string_view key) const {
  return decode(key, require(key), [](const json& v) { return read_integer<int64_t>(v, "i64"); });
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) const {
  const json* v = find(key);
  // Null counts as absent, but a present value of the wrong kind is rejected rather than ignored.
  if (!v || v->is_null()) return std::nullopt;
  return decode(key, *v, read_string);
}

std::vector<uint32_t> ArgReader::u32_list(std::string_view key) const {
  return decode(key, require(key), [](const json& v) { return read_list<uint32_t>(v, read_u32); });
}

std::vector<std::string> ArgReader::string_list(std::string_view key) const {
  return decode(key, require(key), [](const json& v) { return read_list<std::string>(v, read_string); });
}

size_t ArgReader::word(std::string_view key, WordList words) const {
  return decode(key, require(key), [&](const json& v) { return read_word(v, words); });
}

std::optional<size_t> ArgReader::optional_word(std::string_view key,
                                               WordList words) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return decode(key, *v, [&](const json& value) { return read_word(value, words); });
}

std::vector<DupSelection> ArgReader::selections(std::string_view key) const {
  const std::string list_pointer = "/" + std::string(key);
  size_t position = 0;
  auto read_one = [&](const json& element) {
    // read_list calls read_one once per element in order, so position equals the element's index.
    // The key goes into the pointer unescaped.
    auto repeated = call_.repeated_keys.find(list_pointer + "/" + std::to_string(position++));
    return read_selection(element, repeated == call_.repeated_keys.end() ? nullptr : &repeated->second);
  };
  return decode(key, require(key), [&](const json& v) { return read_list<DupSelection>(v, read_one); });
}

namespace {
Result<std::string, Reason> read_path(const json& v) {
  auto text = read_string(v);
  // A failure from read_string passes through unchanged. Only a successfully read string is
  // searched for a NUL.
  if (text && text->find('\0') != std::string::npos) return err(Reason("a path cannot contain a NUL character"));
  return text;
}
}  // namespace

std::string ArgReader::path(std::string_view key) const { return decode(key, require(key), read_path); }

std::optional<std::string> ArgReader::optional_path(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return decode(key, *v, read_path);
}

std::vector<std::string> ArgReader::path_list(std::string_view key) const {
  return decode(key, require(key), [](const json& v) { return read_list<std::string>(v, read_path); });
}

uint32_t ArgReader::channel(std::string_view key) const {
  // Read through string(), so a value that is not a string is refused as "a string" before the
  // channel format is checked.
  const std::string text = string(key);
  auto id = parse_channel_id(text);
  if (!id)
    reject(key, fmt::format("invalid channel value `{}`, expected a string in the `{}ID` format", text, kChannelPrefix));
  return *id;
}

}  // namespace halvex::commands
