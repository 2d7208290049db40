#pragma once
// Loading the rules: the environment snapshot, path expansion and the indexed RuleSet.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/path_key.h"
#include "core/result.h"
#include "core/rules/glob_set.h"
#include "core/rules/rule_file.h"

namespace halvex {

// The rule OS of the running system.
inline constexpr RuleOs kRunningRuleOs = RuleOs::linux;

// What rule paths are expanded from: the profile folder and every environment variable
// (names upper-cased; of two names that upper-case alike, the later one wins).
struct RuleEnv {
  std::string home;  // OS path of the profile folder; empty when unknown
  std::unordered_map<std::string, std::string> vars;
  RuleOs os = kRunningRuleOs;
};

// Hash for string keys that also takes string_view lookups without a copy.
struct StringKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using RuleIndexMap = std::unordered_map<std::string, std::vector<uint16_t>, StringKeyHash, std::equal_to<>>;

inline constexpr size_t kMaxRules = 65535;

struct RuleSet {
  std::vector<Rule> rules;           // kept rules; position = rule index
  GlobSet globs;                     // one glob per expandable glob rule
  std::vector<uint16_t> glob_rules;  // glob number -> rule index
  RuleIndexMap by_path;              // path key -> path rules, ascending
  RuleIndexMap by_name;              // lower-cased name -> name rules, ascending
  uint32_t version = 0;
  // How folders are keyed against `by_path`, the globs and the marks: rules loaded for
  // Windows keep the Windows key, every other system the exact one.
  PathStyle style = PathStyle::linux;
};

struct RulesError {
  enum class Kind : uint8_t { json, duplicateId, glob, tooMany };
  Kind kind = Kind::json;
  std::string id;      // duplicateId and glob ("<set>" when the whole set failed)
  std::string detail;  // json: the reader's message; glob: the compiler's message

  std::string text() const;
};

// Snapshot of the profile folder and the environment. A missing profile leaves `home` empty.
RuleEnv capture_environment();

// Expands a leading "~" and %NAME% references; none when a reference cannot be resolved
// (or the expansion does not settle within a bound). No file-system access.
std::optional<std::string> expand_rule_path(std::string_view text, const RuleEnv& env);

// Reads the document, checks ids, keeps the rules for env.os and indexes them.
Result<RuleSet, RulesError> load_rules(std::string_view json, const RuleEnv& env);

// The reason text of a rule index, none when the index names no rule.
std::optional<std::string_view> rule_reason(const RuleSet& rules, uint16_t index);

}  // namespace halvex
