#include "app/commands/args.h"

#include <fmt/format.h>
#include <limits>

#include "app/commands/arg_text.h"
#include "core/result.h"

namespace halvex::commands {

namespace {

using json = nlohmann::json;
using Reason = std::string;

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

Result<DupSelection, Reason> read_selection(const json& v) {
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
    // Keys in the object's (sorted) order; other keys ignored.
    std::optional<uint32_t> group, index;
    for (const auto& [key, value] : v.items()) {
      if (key != "group" && key != "index") continue;
      auto n = read_u32(value);
      if (!n) return err(std::move(n.error()));
      (key == "group" ? group : index) = *n;
    }
    if (!group) return err(missing_field("group"));
    if (!index) return err(missing_field("index"));
    return DupSelection{*group, *index};
  }
  return err(invalid_type(v, kSelectionName));
}

}  // namespace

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

json parse_args(std::string_view json_text) {
  json parsed = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return json();
  return parsed;
}

const json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void ArgReader::reject(std::string_view key, std::string_view reason) const {
  throw ArgRejected{fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason)};
}

const json& ArgReader::require(std::string_view key) const {
  const json* v = find(key);
  if (!v) reject(key, fmt::format("command {} missing required key {}", command_, key));
  return *v;
}

template <class Decode>
auto ArgReader::decode(std::string_view key, const json& value, Decode&& fn) const {
  auto result = fn(value);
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
  return decode(key, require(key), [](const json& v) { return read_list<DupSelection>(v, read_selection); });
}

uint32_t ArgReader::channel(std::string_view key) const {
  const std::string text = string(key);
  auto id = parse_channel_id(text);
  if (!id)
    reject(key, fmt::format("invalid channel value `{}`, expected a string in the `{}ID` format", text, kChannelPrefix));
  return *id;
}

}  // namespace halvex::commands
