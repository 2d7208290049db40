/*
 * Checks that load_rules turns a rules JSON document and a RuleEnv into a RuleSet. Rules for
 * another system are dropped, and the kept ones keep document order as uint16_t indexes. Each kept
 * rule is filed under by_name, by_path or the glob set, and glob_rules maps a glob's position back
 * to its rule index. The helpers build small documents and fixed Windows and Linux environments so
 * that expected indexes and keys can be written out by hand. expand_rule_path is tested on its
 * own, and capture_environment against the live process environment and HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/path_key.h"
#include "core/platform/env.h"
#include "core/rules/rating.h"
#include "core/rules/rule_set.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

// A fixed Windows environment holding the variables the builtin Windows rules expand; the by_path
// keys built from them come out lower-cased with forward slashes, as
// "c:/users/ann/appdata/local/temp" below shows.
RuleEnv windows_env() {
  RuleEnv env;
  env.home = "C:\\Users\\Ann";
  env.vars = {{"USERPROFILE", "C:\\Users\\Ann"},
              {"LOCALAPPDATA", "C:\\Users\\Ann\\AppData\\Local"},
              {"APPDATA", "C:\\Users\\Ann\\AppData\\Roaming"},
              {"SYSTEMROOT", "C:\\Windows"},
              {"PROGRAMFILES", "C:\\Program Files"},
              {"PROGRAMFILES(X86)", "C:\\Program Files (x86)"}};
  env.os = RuleOs::windows;
  return env;
}

// A profile folder and no variables, so a rule naming a variable such as %NOPE% cannot be expanded
// here.
RuleEnv linux_env() {
  RuleEnv env;
  env.home = "/home/ann";
  env.os = RuleOs::linux;
  return env;
}

// The position of a rule in set.rules, which is the uint16_t value every index stores; nullopt
// when no kept rule has the id.
std::optional<uint16_t> index_of(const RuleSet& set, std::string_view id) {
  for (size_t i = 0; i < set.rules.size(); ++i)
    if (set.rules[i].id == id) return static_cast<uint16_t>(i);
  return std::nullopt;
}

// Counts rule indexes across all by_path lists rather than keys, so two rules on one path count
// twice.
size_t path_entries(const RuleSet& set) {
  size_t n = 0;
  for (auto& [key, list] : set.by_path) n += list.size();
  return n;
}

// `match` is pasted in as raw JSON, and `extra` goes right before "match", so it must end in a
// comma, as in R"("os":["windows"],)". Rating, scope and reason are fixed because these tests look
// only at indexing.
std::string rule_json(const std::string& id, const std::string& match, const std::string& extra = "") {
  return R"({"id":")" + id + R"(",)" + extra + R"("match":)" + match +
         R"(,"rating":"safe","scope":"subtree","reason":"r"})";
}

// Wraps the rule objects in a version-3 document, with a comma before every rule but the first.
std::string doc(const std::vector<std::string>& rules) {
  std::string out = R"({"version":3,"rules":[)";
  for (size_t i = 0; i < rules.size(); ++i) out += (i ? "," : "") + rules[i];
  return out + "]}";
}

}  // namespace

TEST(LoadRules, BuiltinOnWindows) {
  auto set = load_rules(builtin_rules_json(), windows_env());
  ASSERT_TRUE(set.ok()) << set.error().text();
  EXPECT_EQ(set->version, 1u);
  // Only 26 of these rules are kept on Linux, so index values depend on the system the set is
  // loaded for.
  EXPECT_EQ(set->rules.size(), 38u);
  EXPECT_EQ(index_of(*set, "node-modules"), 0);
  EXPECT_EQ(index_of(*set, "npm-cache-windows"), 21);
  EXPECT_EQ(index_of(*set, "temp-windows"), 26);
  EXPECT_EQ(index_of(*set, "git-repo-data"), 28);
  EXPECT_EQ(index_of(*set, "windows-system"), 31);
  EXPECT_EQ(index_of(*set, "onedrive"), 37);
  EXPECT_EQ(path_entries(*set), 22u);
  EXPECT_EQ(set->by_name.size(), 15u);
  EXPECT_TRUE(set->by_name.contains("pods"));
  EXPECT_TRUE(set->by_name.contains("deriveddata"));
  EXPECT_EQ(set->globs.size(), 1u);
  EXPECT_EQ(set->glob_rules, std::vector<uint16_t>{37});
  // On Windows a path key is the expanded path lower-cased with backslashes turned to forward
  // slashes.
  EXPECT_EQ(set->by_path.at("c:/users/ann/appdata/local/temp"), std::vector<uint16_t>{26});
  EXPECT_EQ(set->by_path.at("c:/program files (x86)"), std::vector<uint16_t>{33});
  EXPECT_EQ(set->by_path.at("c:/users/ann/.ssh"), std::vector<uint16_t>{29});

  std::vector<int> hits;
  // Hit values are positions in globs, not rule indexes: position 0 maps through glob_rules[0] to
  // rule 37.
  set->globs.matches("c:/users/ann/onedrive - contoso", hits);
  EXPECT_EQ(hits, std::vector<int>{0});
}

TEST(LoadRules, BuiltinOnLinux) {
  auto set = load_rules(builtin_rules_json(), linux_env());
  ASSERT_TRUE(set.ok()) << set.error().text();
  EXPECT_EQ(set->rules.size(), 26u);
  EXPECT_EQ(index_of(*set, "npm-cache-unix"), 21);
  EXPECT_EQ(index_of(*set, "dot-cache"), 22);
  EXPECT_EQ(index_of(*set, "git-repo-data"), 23);
  EXPECT_EQ(index_of(*set, "gnupg-keys"), 25);
  EXPECT_EQ(path_entries(*set), 11u);
  EXPECT_EQ(set->by_name.size(), 15u);
  EXPECT_TRUE(set->globs.empty());
  EXPECT_EQ(set->by_path.at("/home/ann/.cache"), std::vector<uint16_t>{22});
  EXPECT_EQ(set->by_path.at("/home/ann/.npm/_cacache"), std::vector<uint16_t>{21});
}

TEST(LoadRules, UnexpandableRuleKeepsItsIndex) {
  RuleEnv env = windows_env();
  // Without PROGRAMFILES(X86), rule 33 still sits at index 33, so later indexes don't shift, but
  // its one path entry is gone and 22 entries become 21.
  env.vars.erase("PROGRAMFILES(X86)");
  auto set = load_rules(builtin_rules_json(), env);
  ASSERT_TRUE(set.ok()) << set.error().text();
  EXPECT_EQ(set->rules.size(), 38u);
  EXPECT_EQ(index_of(*set, "program-files-x86"), 33);
  EXPECT_EQ(path_entries(*set), 21u);
  for (auto& [key, list] : set->by_path)
    for (uint16_t i : list) EXPECT_NE(i, 33) << key;
}

TEST(LoadRules, IndexesShareKeysInRuleOrder) {
  // With "e" dropped the indexes run a0 b1 c2 d3 f4 g5 h6, which the expected lists below use.
  auto set = load_rules(doc({rule_json("a", R"({"name":"Target"})"), rule_json("b", R"({"path":"/X/"})"),
                             rule_json("c", R"({"name":"TARGET"})"), rule_json("d", R"({"path":"/x"})"),
                             rule_json("e", R"({"name":"x"})", R"("os":["windows"],)"),
                             rule_json("f", R"({"glob":"/x/*"})"), rule_json("g", R"({"glob":"%NOPE%/*"})"),
                             rule_json("h", R"({"glob":"~/*.y"})")}),
                        linux_env());
  ASSERT_TRUE(set.ok()) << set.error().text();
  EXPECT_EQ(set->version, 3u);
  EXPECT_EQ(set->rules.size(), 7u);  // "e" is for another system
  // Name keys are folded to lower case, so "Target" and "TARGET" share one key whose list keeps
  // rule order.
  EXPECT_EQ(set->by_name.at("target"), (std::vector<uint16_t>{0, 2}));
  // Path keys are exact: "/X/" and "/x" are two folders.
  EXPECT_EQ(set->by_path.at("/X"), (std::vector<uint16_t>{1}));
  EXPECT_EQ(set->by_path.at("/x"), (std::vector<uint16_t>{3}));
  EXPECT_EQ(set->glob_rules, (std::vector<uint16_t>{4, 6}));  // "g" cannot be expanded
  std::vector<int> hits;
  set->globs.matches("/home/ann/a.y", hits);
  EXPECT_EQ(hits, std::vector<int>{1});
}

TEST(LoadRules, Errors) {
  struct Case {
    const char* what;
    std::string json;
    std::string text;
  };
  // Rules for another system, or for no system at all (an empty os list), still take part in the
  // duplicate-id check. A glob is reported after "~" has been expanded.
  const std::vector<Case> cases = {
      {"duplicate id across systems",
       doc({rule_json("a", R"({"name":"x"})"), rule_json("b", R"({"name":"y"})"),
            rule_json("a", R"({"name":"z"})", R"("os":["macos"],)")}),
       "duplicate rule id: a"},
      {"duplicate id in a rule for no system",
       doc({rule_json("q", R"({"name":"x"})", R"("os":[],)"), rule_json("q", R"({"name":"y"})")}),
       "duplicate rule id: q"},
      {"bad glob", doc({rule_json("g1", R"({"glob":"~/[ab"})")}),
       "bad glob in rule g1: error parsing glob '/home/ann/[ab': unclosed character class; missing ']'"},
      {"bad JSON", "{", "invalid rules JSON: syntax error while parsing object key - unexpected end of input; "
                        "expected string literal at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto set = load_rules(c.json, linux_env());
    ASSERT_FALSE(set.ok()) << c.what;
    EXPECT_EQ(set.error().text(), c.text) << c.what;
  }
  // Ids compare exactly: letter case counts.
  EXPECT_TRUE(load_rules(doc({rule_json("a", R"({"name":"x"})"), rule_json("A", R"({"name":"x"})")}), linux_env()).ok());
  // The text comes from the kind and its fields, so tooMany gives a fixed text, and glob puts the
  // id and the reason into its text.
  EXPECT_EQ((RulesError{RulesError::Kind::tooMany, {}, {}}).text(), "too many rules");
  EXPECT_EQ((RulesError{RulesError::Kind::glob, "<set>", "why"}).text(), "bad glob in rule <set>: why");
}

TEST(LoadRules, AtMost65535Rules) {
  auto many = [](size_t windows_rules, size_t other_rules) {
    std::string json = R"({"version":1,"rules":[)";
    for (size_t i = 0; i < windows_rules + other_rules; ++i) {
      json += i ? "," : "";
      json += R"({"id":"r)" + std::to_string(i) + R"(","os":[")" + (i < windows_rules ? "windows" : "macos") +
              R"("],"match":{"name":"n"},"rating":"safe","scope":"self","reason":"r"})";
    }
    return json + "]}";
  };
  RuleEnv env = windows_env();
  // Indexes are uint16_t, so 65535 kept rules (indexes 0 to 65534) fit. The one macos rule is
  // dropped and doesn't count toward the limit.
  auto fits = load_rules(many(65535, 1), env);
  ASSERT_TRUE(fits.ok()) << fits.error().text();
  EXPECT_EQ(fits->rules.size(), 65535u);
  EXPECT_EQ(fits->by_name.at("n").back(), 65534);

  // 65536 kept rules would need index 65535 and beyond, which the load refuses.
  auto too_many = load_rules(many(65536, 0), env);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().text(), "too many rules");
}

TEST(ExpandRulePath, Cases) {
  RuleEnv env;
  env.home = "/home/ann";
  // Values are expanded again, so A gives x through B. SELF, the P and Q loop and the doubling
  // GROW must each end as nullopt instead of recursing or growing forever.
  env.vars = {{"A", "%B%"},        {"B", "x"},         {"C", "50%"},          {"LOCALAPPDATA", "/l"},
              {"SELF", "%SELF%"},  {"P", "%Q%x"},      {"Q", "%P%"},          {"GROW", "%GROW%%GROW%"},
              {"STRASSE", "s"}};
  struct Case {
    std::string text;
    std::optional<std::string> expanded;
  };
  const std::vector<Case> cases = {
      {"%A%\\y", "x\\y"},
      {"%C%\\y", std::nullopt},  // the "%" brought in by the value opens a reference
      {"%%", std::nullopt},
      {"%", std::nullopt},
      {"a%b", std::nullopt},
      {"%NOPE%\\x", std::nullopt},
      {"plain\\text", "plain\\text"},
      {"", ""},
      {"%localappdata%\\x", "/l\\x"},
      {"%UserProfile%\\x", "/home/ann\\x"},  // no USERPROFILE variable: the profile folder
      {"%straße%", "s"},                     // names are upper-cased with the full mapping
      {"~", "/home/ann"},
      {"~/x", "/home/ann/x"},
      {"~\\x", "/home/ann\\x"},
      {"~user/x", "~user/x"},
      {"a/~", "a/~"},
      {"~~", "~~"},
      {"%SELF%", std::nullopt},  // self references end as nothing
      {"%P%", std::nullopt},
      {"%GROW%", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_rule_path(c.text, env), c.expanded) << c.text;

  // A real USERPROFILE wins over the profile-folder fallback, and the reference is matched
  // whatever its letter case.
  env.vars["USERPROFILE"] = "/u";
  EXPECT_EQ(expand_rule_path("%userprofile%/x", env), "/u/x");

  // A profile holding one "%" leaves every "~" path unexpandable.
  RuleEnv percent_home;
  percent_home.home = "/home/a%b";
  EXPECT_EQ(expand_rule_path("~/.ssh", percent_home), std::nullopt);
  EXPECT_EQ(expand_rule_path("/etc", percent_home), "/etc");

  // No profile folder: "~" becomes empty.
  EXPECT_EQ(expand_rule_path("~/.ssh", RuleEnv{}), "/.ssh");
  // A profile that is not valid UTF-8 expands to its exact bytes, as its folders are keyed.
  RuleEnv odd_home;
  odd_home.home = "/home/\xff";
  EXPECT_EQ(expand_rule_path("~/x", odd_home), "/home/\xff/x");
}

TEST(CaptureEnvironment, SnapshotOfProfileAndVariables) {
  ASSERT_EQ(::setenv("halvex_rules_probe", "low", 1), 0);
  ASSERT_EQ(::setenv("HALVEX_RULES_PROBE", "high", 1), 0);  // added later: wins the shared upper-case name
  ASSERT_EQ(::setenv("HALVEX_RULES_ODD", "\xff", 1), 0);
  // The variables are unset before the checks, so env must hold its own captured copy.
  RuleEnv env = capture_environment();
  ::unsetenv("halvex_rules_probe");
  ::unsetenv("HALVEX_RULES_PROBE");
  ::unsetenv("HALVEX_RULES_ODD");

  EXPECT_EQ(env.os, RuleOs::linux);
  // home is the canonical form of the profile folder, or empty when that can't be made.
  auto canonical = canonical_path(platform::profile_dir().value_or(""));
  EXPECT_EQ(env.home, canonical ? *canonical : "");
  EXPECT_EQ(env.vars.at("HALVEX_RULES_PROBE"), "high");
  EXPECT_FALSE(env.vars.contains("halvex_rules_probe"));
  // A value that isn't valid UTF-8 is stored as U+FFFD.
  EXPECT_EQ(env.vars.at("HALVEX_RULES_ODD"), "\xEF\xBF\xBD");
}

TEST(CaptureEnvironment, HomeRulesMatchWhateverSpellingHomeHas) {
  test::TempDir dir;
  test::make_dirs(dir / "data/ann/.cache");
  test::make_dirs(dir / "data/ann/.ssh");
  test::make_symlink(dir / "data/ann", dir / "home-ann");
  auto real = canonical_path(dir / "data/ann");
  ASSERT_TRUE(real.ok());
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";

  // Four spellings of one folder: through a symlink, with a trailing slash, and with a doubled
  // slash. Each must reach the same real path so that the builtin home rules match it.
  for (const std::string& home : {dir / "home-ann", dir / "home-ann/", dir / "data/ann/", dir / "data//ann"}) {
    ASSERT_EQ(::setenv("HOME", home.c_str(), 1), 0);
    auto rules = load_rules(builtin_rules_json(), capture_environment());
    ASSERT_TRUE(rules.ok());
    const MarkMap none;
    // An empty MarkMap leaves the rating to the rules alone; .ssh stays critical in its subfolders
    // too.
    const FolderRating cache = classify_path(*rules, *real + "/.cache", none);
    EXPECT_EQ(cache.rating, Rating::safe) << "HOME=" << home;
    EXPECT_EQ(cache.source.kind, RatingSourceKind::rule) << "HOME=" << home;
    EXPECT_EQ(classify_path(*rules, *real + "/.ssh", none).rating, Rating::critical) << "HOME=" << home;
    EXPECT_EQ(classify_path(*rules, *real + "/.ssh/keys", none).rating, Rating::critical) << "HOME=" << home;
  }
  // Put HOME back as it was, or leave it unset when it was unset.
  if (old_home)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
}
