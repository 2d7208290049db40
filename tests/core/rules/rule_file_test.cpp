/*
 * Tests for read_rule_file and for the built-in rule document. The reader takes a document as an
 * object or as a two-element array [version, rules], each rule as an object or an array of six or
 * seven fields, and each word either as a string or as an object with one key whose value is null.
 * Every refusal carries explaining words followed by " at line L column C". The built-in document
 * is pinned by its byte size, the counts of rule kinds and systems, spot-checked rules and the
 * order of keys on each rule's line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rules/rule_file.h"

using namespace halvex;

namespace {

// A minimal valid rule with every required field.
const std::string kRule = R"({"id":"a","match":{"name":"x"},"rating":"safe","scope":"subtree","reason":"r"})";

// Puts one rule, or any text standing for one, in a version 1 document.
std::string doc_with_rule(const std::string& rule) { return R"({"version":1,"rules":[)" + rule + "]}"; }

// A valid rule object with one more member.
std::string rule_with(const std::string& member) {
  // Appends the member after a complete rule, so that member alone decides whether reading fails.
  return R"({"id":"a","match":{"name":"x"},"rating":"safe","scope":"subtree","reason":"r",)" + member + "}";
}

}  // namespace

TEST(RuleFileReader, RefusesWithTheExpectedWords) {
  struct Case {
    const char* what;
    std::string json;
    std::string words;
  };
  // Each case pairs a document with words its error must contain. Document arrays must have two
  // elements and rule arrays six or seven, so 1, 3, 5 and 8 are refused. Keys and words are
  // case-sensitive, repeated keys are refused even when both values are null, and version must be
  // a whole number from 0 to 4294967295.
  const std::vector<Case> cases = {
      {"document of the wrong type", R"("rules")", "invalid type: string \"rules\", expected struct RuleFile"},
      {"rule of the wrong type", doc_with_rule("5"), "invalid type: integer `5`, expected struct Rule"},
      {"document array too short", "[1]", "invalid length 1, expected struct RuleFile with 2 elements"},
      {"document array too long", "[1, [], 2]", "invalid length 3, expected struct RuleFile with 2 elements"},
      {"rule array of five", doc_with_rule(R"(["a", null, {"name":"x"}, "safe", "subtree"])"),
       "invalid length 5, expected struct Rule with 7 elements"},
      {"rule array of eight", doc_with_rule(R"(["a", null, {"name":"x"}, "safe", "subtree", "r", null, 1])"),
       "invalid length 8, expected struct Rule with 7 elements"},
      {"rating a number", doc_with_rule(R"({"id":"a","match":{"name":"x"},"rating":2})"),
       "invalid type: integer `2`, expected variant identifier"},
      {"os entry an array", doc_with_rule(R"({"id":"a","os":[["linux"]]})"),
       "invalid type: sequence, expected variant identifier"},
      {"bare match word", doc_with_rule(R"({"id":"a","match":"path"})"),
       "invalid type: unit variant, expected newtype variant"},
      {"unknown match word", doc_with_rule(R"({"id":"a","match":{"regex":"x"}})"),
       "unknown variant `regex`, expected one of `path`, `name`, `glob`"},
      {"match with two keys", doc_with_rule(R"({"id":"a","match":{"name":"x","path":"y"}})"),
       "expected map with a single key"},
      {"match with no key", doc_with_rule(R"({"id":"a","match":{}})"), "expected map with a single key"},
      {"match text not a string", doc_with_rule(R"({"id":"a","match":{"name":1}})"),
       "invalid type: integer `1`, expected a string"},
      {"unknown rule key", doc_with_rule(rule_with(R"("extra":1)")),
       "unknown field `extra`, expected one of `id`, `os`, `match`, `rating`, `scope`, `reason`, `requires_sibling`"},
      {"key with a capital letter", doc_with_rule(R"({"id":"a","Rating":"safe"})"), "unknown field `Rating`"},
      {"unknown document key", R"({"version":1,"rule":[]})",
       "unknown field `rule`, expected one of `version`, `rules`"},
      {"rating word with a capital", doc_with_rule(R"({"id":"a","rating":"Safe"})"),
       "unknown variant `Safe`, expected one of `safe`, `warning`, `critical`"},
      {"unknown scope", doc_with_rule(R"({"id":"a","scope":"all"})"),
       "unknown variant `all`, expected one of `subtree`, `self`"},
      {"unknown system", doc_with_rule(R"({"id":"a","os":["Linux"]})"),
       "unknown variant `Linux`, expected one of `macos`, `windows`, `linux`"},
      {"word object with a value", doc_with_rule(R"({"id":"a","rating":{"safe":1}})"),
       "invalid type: integer `1`, expected unit"},
      {"word object with two words", doc_with_rule(R"({"id":"a","rating":{"safe":null,"warning":null}})"),
       "expected map with a single key"},
      {"repeated key", doc_with_rule(R"({"id":"a","id":"b"})"), "duplicate field `id`"},
      {"repeated key after null", doc_with_rule(R"({"id":"a","os":null,"os":null})"), "duplicate field `os`"},
      {"repeated document key", R"({"version":1,"version":1,"rules":[]})", "duplicate field `version`"},
      {"negative version", R"({"version":-1,"rules":[]})", "invalid value: integer `-1`, expected u32"},
      {"version past 32 bits", R"({"version":4294967296,"rules":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"fractional version", R"({"version":1.5,"rules":[]})", "invalid type: floating point `1.5`, expected u32"},
      {"version as text", R"({"version":"1","rules":[]})", "invalid type: string \"1\", expected u32"},
      {"no version", R"({"rules":[]})", "missing field `version`"},
      {"no rules", R"({"version":1})", "missing field `rules`"},
      {"rule without reason", doc_with_rule(R"({"id":"a","match":{"name":"x"},"rating":"safe","scope":"self"})"),
       "missing field `reason`"},
      {"rule without id", doc_with_rule(R"({"match":{"name":"x"},"rating":"safe","scope":"self","reason":"r"})"),
       "missing field `id`"},
      {"id not a string", doc_with_rule(R"({"id":null})"), "invalid type: null, expected a string"},
      {"sibling not a string", doc_with_rule(rule_with(R"("requires_sibling":true)")),
       "invalid type: boolean `true`, expected a string"},
      {"rules not an array", R"({"version":1,"rules":{}})", "invalid type: map, expected a sequence"},
      {"os not an array", doc_with_rule(R"({"id":"a","os":"linux"})"),
       "invalid type: string \"linux\", expected a sequence"},
      {"text after the document", doc_with_rule(kRule) + " x", "trailing characters"},
      {"second document", doc_with_rule(kRule) + "{}", "trailing characters"},
      {"broken JSON", R"({"version":1,)", "syntax error"},
      {"invalid UTF-8", doc_with_rule(rule_with("\"requires_sibling\":\"\xff\"")), "UTF-8"},
      {"empty text", "", "syntax error"},
  };
  for (const Case& c : cases) {
    auto r = read_rule_file(c.json);
    ASSERT_FALSE(r.ok()) << c.what;
    // Only a substring is required, so the message may carry more text around the words.
    EXPECT_NE(r.error().find(c.words), std::string::npos) << c.what << ": " << r.error();
    // Every refusal, even of empty text, names a position.
    EXPECT_NE(r.error().find(" at line "), std::string::npos) << c.what << ": " << r.error();
  }
}

TEST(RuleFileReader, ErrorsNameLineAndColumn) {
  struct Case {
    std::string json;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {"{\n  \"version\": 1,\n  \"rules\": [ {\"id\": 7} ]\n}", "at line 3 column 21"},
      {"{\"version\": -1, \"rules\": []}", "at line 1 column 14"},  // after the number, not the byte past it
      {"{\"version\": 1, \"rules\": []}\n\n  x", "at line 3 column 3"},
      {"{\"rules\": []}", "at line 1 column 13"},
  };
  for (const Case& c : cases) {
    auto r = read_rule_file(c.json);
    ASSERT_FALSE(r.ok()) << c.json;
    // The position must end the message.
    EXPECT_TRUE(r.error().ends_with(c.tail)) << r.error();
  }
}

TEST(RuleFileReader, AcceptsEveryForm) {
  // Object form with word objects, os null, sibling null, surrounding whitespace.
  auto a = read_rule_file(
      " \n{\"rules\": [{\"id\":\"a\",\"os\":null,\"match\":{\"path\":\"~/x\"},\"rating\":{\"critical\":null},"
      "\"scope\":{\"self\":null},\"reason\":\"r\",\"requires_sibling\":null}], \"version\": 4294967295}\r\n\t ");
  // Keys may come in any order, rules before version, with whitespace of any kind around the
  // document.
  ASSERT_TRUE(a.ok()) << a.error();
  // 4294967295, the largest 32-bit value, is accepted, while 4294967296 is refused above.
  EXPECT_EQ(a->version, 4294967295u);
  ASSERT_EQ(a->rules.size(), 1u);
  // {"critical":null} and {"self":null} read as the plain words; null os and null sibling both
  // read as absent.
  EXPECT_EQ(a->rules[0], (Rule{"a", std::nullopt, {MatchKind::path, "~/x"}, Rating::critical, RuleScope::self, "r",
                               std::nullopt}));

  // Array forms: six fields (no sibling) and seven; os as words and word objects; empty os.
  auto b = read_rule_file(R"([0, [
      ["a", ["linux", {"macos": null}], {"glob": "*.x"}, "warning", "subtree", "r"],
      ["b", [], {"name": "N"}, "safe", "self", "s", "Cargo.toml"],
      ["c", null, {"name": "n"}, "safe", "self", "s", null]
    ]])");
  // Array form: version 0, rule a with six fields and no sibling, b with seven, c with seven and a
  // null sibling.
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->version, 0u);
  ASSERT_EQ(b->rules.size(), 3u);
  // The os list mixes a plain word with a word object, and keeps their order.
  EXPECT_EQ(b->rules[0], (Rule{"a", std::vector{RuleOs::linux, RuleOs::macos}, {MatchKind::glob, "*.x"},
                               Rating::warning, RuleScope::subtree, "r", std::nullopt}));
  EXPECT_EQ(b->rules[1], (Rule{"b", std::vector<RuleOs>{}, {MatchKind::name, "N"}, Rating::safe, RuleScope::self, "s",
                               "Cargo.toml"}));
  // A null os is absent, unlike b's empty list.
  EXPECT_FALSE(b->rules[2].os.has_value());

  // Applies nowhere with an empty os list; everywhere without one.
  EXPECT_FALSE(b->rules[1].applies_on(RuleOs::linux));
  EXPECT_TRUE(b->rules[2].applies_on(RuleOs::windows));
  EXPECT_TRUE(b->rules[0].applies_on(RuleOs::macos));
  EXPECT_FALSE(b->rules[0].applies_on(RuleOs::windows));

  // A document with no rules is valid.
  auto empty = read_rule_file(R"({"version":1,"rules":[]})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->rules.empty());
}

TEST(BuiltinRules, DocumentContent) {
  const std::string_view text = builtin_rules_json();
  // The exact byte size pins the document's content.
  EXPECT_EQ(text.size(), 10593u);
  // Ending in a newline means every line, the last included, ends in "\n", so the line loop below
  // finds an end on each pass.
  EXPECT_TRUE(text.ends_with("}\n"));

  auto file = read_rule_file(text);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->version, 1u);
  const auto& rules = file->rules;
  // The counts below each add up to 57: 36 Safe and 21 Critical with no Warning; 40 path, 15 name
  // and 2 glob; and 24 without os, 14 Windows only, 17 macOS only and 2 for macOS and Linux.
  ASSERT_EQ(rules.size(), 57u);

  auto count = [&](auto pred) { return std::count_if(rules.begin(), rules.end(), pred); };
  EXPECT_EQ(count([](const Rule& r) { return r.rating == Rating::safe; }), 36);
  EXPECT_EQ(count([](const Rule& r) { return r.rating == Rating::critical; }), 21);
  EXPECT_EQ(count([](const Rule& r) { return r.match.kind == MatchKind::path; }), 40);
  EXPECT_EQ(count([](const Rule& r) { return r.match.kind == MatchKind::name; }), 15);
  EXPECT_EQ(count([](const Rule& r) { return r.match.kind == MatchKind::glob; }), 2);
  EXPECT_EQ(count([](const Rule& r) { return !r.os; }), 24);
  EXPECT_EQ(count([](const Rule& r) { return r.os == std::vector{RuleOs::windows}; }), 14);
  EXPECT_EQ(count([](const Rule& r) { return r.os == std::vector{RuleOs::macos}; }), 17);
  EXPECT_EQ(count([](const Rule& r) { return r.os == std::vector{RuleOs::macos, RuleOs::linux}; }), 2);
  EXPECT_EQ(count([](const Rule& r) { return r.requires_sibling.has_value(); }), 3);
  EXPECT_EQ(count([](const Rule& r) { return r.scope == RuleScope::subtree; }), 57);

  // Spot checks of exact strings, backslashes as read.
  EXPECT_EQ(rules[0], (Rule{"node-modules", std::nullopt, {MatchKind::name, "node_modules"}, Rating::safe,
                            RuleScope::subtree, "JavaScript dependencies. Restored with npm/pnpm/yarn install.",
                            std::nullopt}));
  EXPECT_EQ(rules[10].requires_sibling, "Cargo.toml");
  EXPECT_EQ(rules[11].match.text, "Pods");
  EXPECT_EQ(rules[22].id, "dot-cache");
  // The JSON "\\" is read as one backslash.
  EXPECT_EQ(rules[29].match.text, "%LOCALAPPDATA%\\npm-cache");
  EXPECT_EQ(rules[48].match.text, "~/Library/Application Support/AddressBook");
  EXPECT_EQ(rules[49].match, (RuleMatch{MatchKind::glob, "~/Pictures/*.photoslibrary"}));
  EXPECT_EQ(rules[52].match.text, "%PROGRAMFILES(X86)%");
  EXPECT_EQ(rules[56], (Rule{"onedrive", std::vector{RuleOs::windows}, {MatchKind::glob, "%USERPROFILE%\\OneDrive*"},
                             Rating::critical, RuleScope::subtree, "OneDrive. Deleting here also deletes online.",
                             std::nullopt}));

  // One rule object per line, keys in the order id, os, match, requires_sibling, rating, scope, reason.
  size_t rule_lines = 0;
  // Splits the text into lines; start moves past each newline.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Only lines holding an "id" key count as rule lines.
    if (line.find("\"id\":") == std::string_view::npos) continue;
    ++rule_lines;
    size_t last = 0;
    for (std::string_view key : {"\"id\":", "\"os\":", "\"match\":", "\"requires_sibling\":", "\"rating\":",
                                 "\"scope\":", "\"reason\":"}) {
      size_t at = line.find(key);
      // Optional keys such as os or requires_sibling may be missing from a line and are skipped.
      if (at == std::string_view::npos) continue;
      // Each key found must come strictly after the one before, which enforces the order.
      EXPECT_GT(at, last) << line;
      last = at;
    }
  }
  // 57 rule lines for 57 rules means exactly one rule per line.
  EXPECT_EQ(rule_lines, 57u);
}
