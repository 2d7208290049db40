/*
 * Turns the rules document into a RuleSet indexed for one system. capture_environment snapshots
 * the profile folder and the environment variables, and expand_rule_path uses that snapshot to
 * resolve "~" and %NAME% in path and glob rules. load_rules reads the document, refuses duplicate
 * ids, keeps the rules for env.os and files each rule index under its lower-cased name, its path
 * key or its glob number.
 */
#include "core/rules/rule_set.h"

#include <fmt/format.h>
#include <unordered_set>

#include "core/path_key.h"
#include "core/platform/env.h"
#include "core/text.h"

namespace halvex {

std::string RulesError::text() const {
  switch (kind) {
    case Kind::json: return fmt::format("invalid rules JSON: {}", detail);
    case Kind::duplicateId: return fmt::format("duplicate rule id: {}", id);
    case Kind::glob: return fmt::format("bad glob in rule {}: {}", id, detail);
    case Kind::tooMany: return "too many rules";
  }
  return {};
}

RuleEnv capture_environment() {
  RuleEnv env;
  if (auto profile = platform::profile_dir()) {
    // Scanned folders are named by their canonical paths, so "~" must name the profile the
    // same way: HOME may be a link, or end in "/".
    auto canonical = canonical_path(*profile);
    // When the profile path cannot be made canonical, its path key is used instead.
    env.home = canonical ? std::move(canonical).value() : path_key(*profile);
  }
  for (auto& [raw_name, raw_value] : platform::environment_block()) {
    std::string name = raw_name;
    std::string value = raw_value;
    // An entry is split at its first "=" that is not its first character.
    if (name.empty()) {
      auto eq = value.find('=');
      if (eq == std::string::npos) continue;
      name = "=" + value.substr(0, eq);
      value.erase(0, eq + 1);
    }
    env.vars.insert_or_assign(to_upper(lossy_text(name)), lossy_text(value));
  }
  env.os = kRunningRuleOs;
  return env;
}

namespace {

// Self-referencing variables must not expand forever: past these bounds a text counts as
// not expandable.
constexpr int kMaxSubstitutions = 64;
constexpr size_t kMaxExpandedBytes = 32 * 1024;

bool is_userprofile(std::string_view name) {
  constexpr std::string_view kName = "USERPROFILE";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // The upper-casing is ASCII-only, so "UserProfile" matches.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> expand_rule_path(std::string_view text, const RuleEnv& env) {
  std::string out(text);
  // A "~" is replaced only when it stands alone or is followed by a separator; "~x" stays as
  // written.
  if (out == "~" || out.starts_with("~/") || out.starts_with("~\\")) out.replace(0, 1, env.home);
  for (int substitutions = 0;; ++substitutions) {
    const size_t open = out.find('%');
    // Each pass restarts from the first '%', so text brought in by a value is expanded as well. If
    // A's value is "%A%", the loop repeats until the 64-substitution cap returns none.
    if (open == std::string::npos) return out;
    const size_t close = out.find('%', open + 1);
    // A '%' with no closing partner makes the text not expandable.
    if (close == std::string::npos) return std::nullopt;
    if (substitutions == kMaxSubstitutions) return std::nullopt;
    const std::string_view name = std::string_view(out).substr(open + 1, close - open - 1);
    std::string value;
    if (is_userprofile(name)) {
      auto it = env.vars.find("USERPROFILE");
      // USERPROFILE, in any letter case, falls back to the profile folder when the variable is
      // unset.
      value = it != env.vars.end() ? it->second : env.home;
    } else {
      auto it = env.vars.find(to_upper(name));
      if (it == env.vars.end()) return std::nullopt;
      value = it->second;
    }
    out.replace(open, close - open + 1, value);
    if (out.size() > kMaxExpandedBytes) return std::nullopt;
  }
}

Result<RuleSet, RulesError> load_rules(std::string_view json, const RuleEnv& env) {
  auto file = read_rule_file(json);
  if (!file) return err(RulesError{RulesError::Kind::json, {}, file.error()});

  std::unordered_set<std::string_view> ids;
  // Ids are checked across all rules before the system filter, so two rules meant for different
  // systems still may not share an id.
  for (const Rule& r : file->rules)
    if (!ids.insert(r.id).second) return err(RulesError{RulesError::Kind::duplicateId, r.id, {}});

  RuleSet set;
  set.version = file->version;
  set.style = env.os == RuleOs::windows ? PathStyle::windows : PathStyle::linux;
  for (Rule& r : file->rules)
    if (r.applies_on(env.os)) set.rules.push_back(std::move(r));
  // The cap keeps every index within uint16_t: 65535 rules use indices 0..65534.
  if (set.rules.size() > kMaxRules) return err(RulesError{RulesError::Kind::tooMany, {}, {}});

  for (size_t i = 0; i < set.rules.size(); ++i) {
    const Rule& r = set.rules[i];
    const auto index = static_cast<uint16_t>(i);
    if (r.match.kind == MatchKind::name) {
      // Name rules are keyed lower-cased and are never expanded.
      set.by_name[to_lower(r.match.text)].push_back(index);
      continue;
    }
    auto expanded = expand_rule_path(r.match.text, env);
    if (!expanded) continue;  // stays in `rules` with its index, never matches
    if (r.match.kind == MatchKind::path) {
      set.by_path[path_key_for(set.style, *expanded)].push_back(index);
      continue;
    }
    // globs.add and glob_rules.push_back happen together, so glob number n always maps to
    // glob_rules[n].
    auto added = set.globs.add(path_key_for(set.style, *expanded));
    if (!added) return err(RulesError{RulesError::Kind::glob, r.id, added.error()});
    set.glob_rules.push_back(index);
  }
  // The glob set is compiled once, after every glob has been added.
  if (auto built = set.globs.build(); !built) return err(RulesError{RulesError::Kind::glob, "<set>", built.error()});
  return set;
}

std::optional<std::string_view> rule_reason(const RuleSet& rules, uint16_t index) {
  // An index past the kept rules gives none, which base_rating_reason shows as "Built-in rule".
  if (index >= rules.rules.size()) return std::nullopt;
  return std::string_view(rules.rules[index].reason);
}

}  // namespace halvex
