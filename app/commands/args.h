#pragma once
// Decoding a call's arguments: one JSON object with camelCase keys, read key by key in the
// order a command lists them. The first key that fails rejects the whole call with
// "invalid args `{key}` for command `{command}`: {reason}".
#include <cstdint>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/arg_text.h"
#include "core/dupes/dupe_records.h"

namespace halvex::commands {

// Thrown by ArgReader; caught by the dispatcher, which answers the call with `text`.
struct ArgRejected {
  std::string text;
};

// The words of the enumerations read as arguments, in code order.
inline constexpr std::string_view kSortKeyWords[] = {"size", "name", "rating"};
inline constexpr std::string_view kSortDirWords[] = {"asc", "desc"};

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The channel number of "__CHANNEL__:<n>" (decimal, optional "+", leading zeros allowed,
// at most 4294967295); nothing for any other text.
std::optional<uint32_t> parse_channel_id(std::string_view text);

// A call's arguments as read: the value (of a key given twice the last one counts), and the
// objects that held a key more than once, by JSON pointer ("" for the arguments object),
// with each such key once.
struct CallArgs {
  nlohmann::json value;
  std::map<std::string, std::vector<std::string>> repeated_keys;
};

// Parses the arguments' JSON text; text that is not JSON counts as no arguments (null).
// Read through the SAX interface, since the value alone cannot tell of repeated keys.
CallArgs parse_args(std::string_view json_text);

class ArgReader {
 public:
  ArgReader(std::string_view command, const CallArgs& args) : command_(command), call_(args), args_(args.value) {}

  std::string string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  uint32_t u32(std::string_view key) const;
  uint64_t u64(std::string_view key) const;
  int64_t i64(std::string_view key) const;
  // Null or absent (or arguments that are no object): nothing.
  std::optional<std::string> optional_string(std::string_view key) const;
  std::vector<uint32_t> u32_list(std::string_view key) const;
  std::vector<std::string> string_list(std::string_view key) const;
  // Texts that name files or folders: a NUL would cut the path short at the system's
  // door, so one is refused here, before anything is read or written.
  std::string path(std::string_view key) const;
  std::optional<std::string> optional_path(std::string_view key) const;
  std::vector<std::string> path_list(std::string_view key) const;
  // An enumeration: one of `words` as a string, or an object with that one key and a null
  // value. Answers the word's position.
  size_t word(std::string_view key, WordList words) const;
  std::optional<size_t> optional_word(std::string_view key, WordList words) const;
  std::vector<DupSelection> selections(std::string_view key) const;
  // A progress channel "__CHANNEL__:<n>": answers n.
  uint32_t channel(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& require(std::string_view key) const;
  [[noreturn]] void reject(std::string_view key, std::string_view reason) const;
  template <class Decode>
  auto decode(std::string_view key, const nlohmann::json& value, Decode&& fn) const;

  std::string_view command_;
  const CallArgs& call_;
  const nlohmann::json& args_;
};

}  // namespace halvex::commands
