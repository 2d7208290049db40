/*
 * Tests the reader of command arguments: parse_args turns JSON text into CallArgs, an ArgReader
 * bound to a command name reads typed values from it by key, and any refusal is thrown as
 * ArgRejected, whose text starts with a prefix naming the key and the command. The cases cover
 * integer ranges, type mismatches, enumeration words, duplicate selections, progress channels and
 * paths holding a NUL. They also test float_text and debug_quoted, whose output forms match the
 * values quoted inside the rejection texts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/commands/arg_text.h"
#include "app/commands/args.h"

using namespace halvex;
using namespace halvex::commands;
using nlohmann::json;

namespace {
// The rejection text of reading `key` with `read`, or "" when it was accepted.
std::string rejection(const std::string& args_json, const std::function<void(const ArgReader&)>& read) {
  const CallArgs args = parse_args(args_json);
  const ArgReader reader("cmd", args);
  // Only ArgRejected is caught and turned into its text; any other exception escapes and fails the
  // test.
  try {
    read(reader);
  } catch (const ArgRejected& r) {
    return r.text;
  }
  return "";
}

// For example, prefix("id") gives "invalid args `id` for command `cmd`: ", which every expected
// rejection starts with.
std::string prefix(const std::string& key) { return "invalid args `" + key + "` for command `cmd`: "; }
}  // namespace

// Text that is not JSON, and JSON that is not an object, are both reported as a missing key rather
// than as a parse error. An integer that fits 64 bits but not the target type is an "invalid
// value": 4294967296 for u32. One beyond u64 is read as a float and reported as an "invalid type"
// in float form. An exponent such as 1e3 makes a float even when the value is whole.
TEST(Args, PlainTypesAndTheirRejections) {
  auto u32 = [](const ArgReader& a) { a.u32("id"); };
  auto u64 = [](const ArgReader& a) { a.u64("n"); };
  auto i64 = [](const ArgReader& a) { a.i64("n"); };
  auto str = [](const ArgReader& a) { a.string("root"); };
  auto boolean = [](const ArgReader& a) { a.boolean("b"); };
  auto list = [](const ArgReader& a) { a.u32_list("ids"); };
  const struct {
    std::string args;
    std::function<void(const ArgReader&)> read;
    std::string expected;  // "" = accepted
  } cases[] = {
      {R"({})", str, prefix("root") + "command cmd missing required key root"},
      {R"([1,2])", str, prefix("root") + "command cmd missing required key root"},
      {R"(not json)", str, prefix("root") + "command cmd missing required key root"},
      {R"({"root":5})", str, prefix("root") + "invalid type: integer `5`, expected a string"},
      {R"({"root":null})", str, prefix("root") + "invalid type: null, expected a string"},
      {R"({"root":"a\"b\n"})", str, ""},
      {R"({"id":3})", u32, ""},
      {R"({"id":4294967295})", u32, ""},
      {R"({"id":4294967296})", u32, prefix("id") + "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":-1})", u32, prefix("id") + "invalid value: integer `-1`, expected u32"},
      {R"({"id":3.0})", u32, prefix("id") + "invalid type: floating point `3.0`, expected u32"},
      {R"({"id":3e0})", u32, prefix("id") + "invalid type: floating point `3.0`, expected u32"},
      {R"({"id":"3"})", u32, prefix("id") + "invalid type: string \"3\", expected u32"},
      {R"({"id":true})", u32, prefix("id") + "invalid type: boolean `true`, expected u32"},
      {R"({"id":[3]})", u32, prefix("id") + "invalid type: sequence, expected u32"},
      {R"({"id":{}})", u32, prefix("id") + "invalid type: map, expected u32"},
      {R"({"n":0})", u64, ""},
      {R"({"n":18446744073709551615})", u64, ""},
      {R"({"n":18446744073709551616})", u64,
       prefix("n") + "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {R"({"n":1.5})", u64, prefix("n") + "invalid type: floating point `1.5`, expected u64"},
      {R"({"n":1e3})", u64, prefix("n") + "invalid type: floating point `1000.0`, expected u64"},
      {R"({"n":-9223372036854775808})", i64, ""},
      {R"({"n":9223372036854775808})", i64, prefix("n") + "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"b":1})", boolean, prefix("b") + "invalid type: integer `1`, expected a boolean"},
      {R"({"ids":[]})", list, ""},
      {R"({"ids":3})", list, prefix("ids") + "invalid type: integer `3`, expected a sequence"},
      {R"({"ids":[1,-2]})", list, prefix("ids") + "invalid value: integer `-2`, expected u32"},
  };
  // Streaming c.args names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(rejection(c.args, c.read), c.expected) << c.args;
}

// The unknown key "extra" is ignored. A null optional and an absent one both give nullopt. Of two
// values for "id", the later one wins.
TEST(Args, ListsKeepOrderAndRepeatsOptionalsAcceptNullOrAbsence) {
  const CallArgs args = parse_args(R"({"ids":[5,1,5],"confirm":null,"extra":{"x":1},"id":7,"id":8})");
  const ArgReader reader("cmd", args);
  EXPECT_EQ(reader.u32_list("ids"), (std::vector<uint32_t>{5, 1, 5}));
  EXPECT_EQ(reader.optional_string("confirm"), std::nullopt);
  EXPECT_EQ(reader.optional_string("missing"), std::nullopt);
  EXPECT_EQ(reader.u32("id"), 8u);  // a repeated key: the last one counts
  // An optional key still refuses a present value of the wrong type; only null and absence count
  // as "not given".
  EXPECT_EQ(rejection(R"({"confirm":5})", [](const ArgReader& a) { a.optional_string("confirm"); }),
            prefix("confirm") + "invalid type: integer `5`, expected a string");
}

// A word is given either as a string or as a map with exactly one key whose value is null.
// Matching is case-sensitive, and the list of allowed words appears in the refusal.
TEST(Args, EnumerationWordsAndTheirObjectForm) {
  auto sort = [](const ArgReader& a) { a.word("sort", kSortKeyWords); };
  auto dir = [](const ArgReader& a) { a.word("dir", kSortDirWords); };
  auto rating = [](const ArgReader& a) { a.optional_word("rating", kRatingWords); };
  const struct {
    std::string args;
    std::function<void(const ArgReader&)> read;
    std::string expected;
  } cases[] = {
      {R"({"sort":"size"})", sort, ""},
      {R"({"sort":{"size":null}})", sort, ""},
      {R"({"sort":{"size":1}})", sort, prefix("sort") + "invalid type: integer `1`, expected unit"},
      {R"({"sort":{}})", sort, prefix("sort") + "invalid value: map, expected map with a single key"},
      {R"({"sort":{"size":null,"name":null}})", sort, prefix("sort") + "invalid value: map, expected map with a single key"},
      {R"({"sort":{"Size":null}})", sort,
       prefix("sort") + "unknown variant `Size`, expected one of `size`, `name`, `rating`"},
      {R"({"sort":5})", sort, prefix("sort") + "invalid type: integer `5`, expected string or map"},
      {R"({"sort":["size"]})", sort, prefix("sort") + "invalid type: sequence, expected string or map"},
      {R"({"dir":"ASC"})", dir, prefix("dir") + "unknown variant `ASC`, expected `asc` or `desc`"},
      {R"({"dir":"desc"})", dir, ""},
      {R"({})", rating, ""},
      {R"({"rating":null})", rating, ""},
      {R"({"rating":"Safe"})", rating,
       prefix("rating") + "unknown variant `Safe`, expected one of `safe`, `warning`, `critical`"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection(c.args, c.read), c.expected) << c.args;

  const CallArgs args = parse_args(R"({"a":{"rating":null},"b":"critical"})");
  const ArgReader reader("cmd", args);
  // word returns the index of the word in its list. "rating" is third among size, name and rating,
  // so the result is 2; "critical" is likewise third among the rating words.
  EXPECT_EQ(reader.word("a", kSortKeyWords), 2u);
  EXPECT_EQ(reader.optional_word("b", kRatingWords), 2u);
}

// A selection is either a two-element array [group, index] or an object. In the object form, keys
// may come in any order and extra keys are ignored.
TEST(Args, DupSelectionForms) {
  auto read = [](const std::string& args_json) {
    const CallArgs args = parse_args(args_json);
    return ArgReader("cmd", args).selections("selections");
  };
  // The third element, {"index":0,"group":9}, yields {9, 0}, which shows that object keys are
  // matched by name and not by position.
  EXPECT_EQ(read(R"({"selections":[[3,1],{"group":3,"index":1,"extra":true},{"index":0,"group":9}]})"),
            (std::vector<DupSelection>{{3, 1}, {3, 1}, {9, 0}}));
  EXPECT_EQ(read(R"({"selections":[]})"), std::vector<DupSelection>{});
  // Only "group" and "index" must be unique; other keys, nested objects included, may repeat.
  EXPECT_EQ(read(R"({"selections":[{"group":1,"x":1,"x":2,"y":{"group":1,"group":2},"index":4}]})"),
            (std::vector<DupSelection>{{1, 4}}));

  // An array with too few elements and one with too many are refused with different wordings. A
  // repeated group or index is refused only at the top level of a selection object; repeats inside
  // a nested object, as in the last case, do not count.
  auto sel = [](const ArgReader& a) { a.selections("selections"); };
  const struct {
    std::string args;
    std::string reason;
  } cases[] = {
      {R"({"selections":[[3]]})", "invalid length 1, expected struct DupSelection with 2 elements"},
      {R"({"selections":[[]]})", "invalid length 0, expected struct DupSelection with 2 elements"},
      {R"({"selections":[[3,1,0]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"selections":[["3",1]]})", "invalid type: string \"3\", expected u32"},
      {R"({"selections":[{"group":3}]})", "missing field `index`"},
      {R"({"selections":[{"index":3}]})", "missing field `group`"},
      {R"({"selections":[{"group":-1,"index":0}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"selections":[5]})", "invalid type: integer `5`, expected struct DupSelection"},
      {R"({"selections":{"group":3,"index":1}})", "invalid type: map, expected a sequence"},
      // Each of the two once: of two values the reader would silently pick one.
      {R"({"selections":[{"group":0,"index":0,"group":1}]})", "duplicate field `group`"},
      {R"({"selections":[[0,1],{"index":0,"group":1,"index":2}]})", "duplicate field `index`"},
      {R"({"selections":[{"group":0,"index":0},{"x":{"group":1,"group":2},"group":1,"index":1,"group":1}]})",
       "duplicate field `group`"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection(c.args, sel), prefix("selections") + c.reason) << c.args;
}

// A channel is the case-sensitive text "__CHANNEL__:" followed by decimal digits. A leading plus
// sign and leading zeros are allowed, and the value must fit u32, so 4294967295 is the largest
// accepted.
TEST(Args, ProgressChannelForms) {
  auto channel = [](const std::string& args_json) {
    const CallArgs args = parse_args(args_json);
    return ArgReader("cmd", args).channel("onProgress");
  };
  EXPECT_EQ(channel(R"({"onProgress":"__CHANNEL__:7"})"), 7u);
  EXPECT_EQ(channel(R"({"onProgress":"__CHANNEL__:+7"})"), 7u);
  EXPECT_EQ(channel(R"({"onProgress":"__CHANNEL__:007"})"), 7u);
  EXPECT_EQ(channel(R"({"onProgress":"__CHANNEL__:4294967295"})"), 4294967295u);

  auto read = [](const ArgReader& a) { a.channel("onProgress"); };
  // Refused forms: no prefix, no digits, a minus sign, a sign alone, a u32 overflow, trailing or
  // leading text, a lowercase prefix, and hexadecimal. Each is refused with the same format
  // message that quotes the value.
  for (std::string value : {"7", "__CHANNEL__:", "__CHANNEL__:-7", "__CHANNEL__:+", "__CHANNEL__:4294967296",
                            "__CHANNEL__:7 ", "x__CHANNEL__:7", "__channel__:7", "__CHANNEL__:0x7"}) {
    EXPECT_EQ(rejection(json{{"onProgress", value}}.dump(), read),
              prefix("onProgress") + "invalid channel value `" + value +
                  "`, expected a string in the `__CHANNEL__:ID` format")
        << value;
  }
  // A value that is not a string gets the general type message, not the channel-format message.
  EXPECT_EQ(rejection(R"({"onProgress":7})", read), prefix("onProgress") + "invalid type: integer `7`, expected a string");
}

// Floats print in their shortest round-tripping form. Whole values gain ".0". Exponent form has no
// "+" and no ".0" (1e20, 1e-7). 1e16 turns to exponent form while 1234567890123456.0 stays
// positional. 0.1 + 0.2 needs 17 significant digits.
TEST(ArgText, FloatsInShortestFormWithAPointOrExponent) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {3.0, "3.0"},         {1000.0, "1000.0"}, {1.5, "1.5"},     {-0.0, "-0.0"},       {0.0, "0.0"},
      {0.001, "0.001"},     {1e-7, "1e-7"},     {1e20, "1e20"},   {1.25e-9, "1.25e-9"}, {-2.5, "-2.5"},
      {1e16, "1e16"},       {1234567890123456.0, "1234567890123456.0"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

TEST(ArgText, QuotedTextsEscapeLikeALiteral) {
  EXPECT_EQ(debug_quoted("boom"), "\"boom\"");
  EXPECT_EQ(debug_quoted("a\"b\\c\td\ne\rf"), R"("a\"b\\c\td\ne\rf")");
  EXPECT_EQ(debug_quoted(std::string("\0\x01\x7f", 3)), R"("\0\u{1}\u{7f}")");
  EXPECT_EQ(debug_quoted("\xc3\xa9t\xc3\xa9 '"), "\"\xc3\xa9t\xc3\xa9 '\"");  // printable text stays
  EXPECT_EQ(debug_quoted("\xe2\x80\x8b"), R"("\u{200b}")");                  // zero-width space
  EXPECT_EQ(debug_quoted("\xcc\x81"), R"("\u{301}")");                       // a lone combining mark
}

// A NUL anywhere in a path is refused: in the middle, as the whole path, in an optional path, and
// in any element of a path list. A value that is not a string gets the ordinary string type
// message.
TEST(Args, PathsHoldingANulAreRefused) {
  auto path = [](const ArgReader& a) { a.path("root"); };
  auto optional = [](const ArgReader& a) { a.optional_path("file"); };
  auto list = [](const ArgReader& a) { a.path_list("leftovers"); };
  const std::string refused = "a path cannot contain a NUL character";
  EXPECT_EQ(rejection(R"({"root":"/x/other\u0000/../t"})", path), prefix("root") + refused);
  EXPECT_EQ(rejection(R"({"root":"\u0000"})", path), prefix("root") + refused);
  EXPECT_EQ(rejection(R"({"file":"a\u0000b"})", optional), prefix("file") + refused);
  EXPECT_EQ(rejection(R"({"leftovers":["/ok","/x\u0000"]})", list), prefix("leftovers") + refused);
  EXPECT_EQ(rejection(R"({"root":5})", path), prefix("root") + "invalid type: integer `5`, expected a string");

  // Spaces in a path are accepted, a null optional path gives nullopt, and a path list keeps its
  // order.
  const CallArgs args = parse_args(R"({"root":"/t/a b","file":null,"leftovers":["/a","/b"]})");
  const ArgReader reader("cmd", args);
  EXPECT_EQ(reader.path("root"), "/t/a b");
  EXPECT_EQ(reader.optional_path("file"), std::nullopt);
  EXPECT_EQ(reader.path_list("leftovers"), (std::vector<std::string>{"/a", "/b"}));
}
