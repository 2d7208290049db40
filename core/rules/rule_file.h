#pragma once
// The rules document: the types it is read into and its strict reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/types.h"

namespace halvex {

enum class RuleOs : uint8_t { macos = 0, windows = 1, linux = 2 };
enum class MatchKind : uint8_t { path = 0, name = 1, glob = 2 };
enum class RuleScope : uint8_t { subtree = 0, self = 1 };

struct RuleMatch {
  MatchKind kind = MatchKind::name;
  std::string text;
  bool operator==(const RuleMatch&) const = default;
};

struct Rule {
  std::string id;
  std::optional<std::vector<RuleOs>> os;  // none: every system; empty: no system
  RuleMatch match;
  Rating rating = Rating::warning;
  RuleScope scope = RuleScope::subtree;
  std::string reason;
  std::optional<std::string> requires_sibling;  // an entry that must exist beside the folder

  bool applies_on(RuleOs system) const;
  bool operator==(const Rule&) const = default;
};

struct RuleFile {
  uint32_t version = 0;
  std::vector<Rule> rules;
};

// Reads the document strictly (unknown or repeated keys, out-of-range numbers and
// trailing text are refused). The error is the reader's message, ending with
// "at line L column C".
Result<RuleFile, std::string> read_rule_file(std::string_view json);

// The document compiled into the program.
std::string_view builtin_rules_json();

}  // namespace halvex
