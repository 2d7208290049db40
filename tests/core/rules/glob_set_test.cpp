/*
 * Checks how globs become RE2 regular expressions and how a GlobSet reports matches. In this
 * dialect * and ? stay within one path component, and ** crosses components only when it is a
 * whole component. Classes never match a slash, and only ! negates. Braces nest and drop empty
 * alternatives, and backslash and regex metacharacters are literal.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>
#include <string>
#include <vector>

#include "core/rules/glob_set.h"

using namespace halvex;

namespace {
// Fails the test if the translation or the RE2 compilation fails, then requires the regex to match
// all of key, not just a substring.
bool glob_matches(const std::string& pattern, const std::string& key) {
  auto re = glob_to_regex(pattern);
  EXPECT_TRUE(re.ok()) << pattern << ": " << re.error();
  if (!re) return false;
  RE2 compiled(*re);
  EXPECT_TRUE(compiled.ok()) << *re << ": " << compiled.error();
  return RE2::FullMatch(key, compiled);
}
}  // namespace

TEST(Glob, Matching) {
  struct Case {
    std::string pattern, key;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"c:/users/ann/onedrive*", "c:/users/ann/onedrive", true},
      {"c:/users/ann/onedrive*", "c:/users/ann/onedrive - contoso", true},
      {"c:/users/ann/onedrive*", "c:/users/ann/onedrive/docs", false},
      {"a/?", "a/b", true},
      {"a/?", "a/bc", false},
      {"a?b", "a/b", false},
      {"a/*", "a/b/c", false},
      {"a/[bc]", "a/c", true},
      {"a/[bc]", "a/d", false},
      {"a[!b]c", "axc", true},
      {"a[!b]c", "abc", false},
      {"a[!b]c", "a/c", false},  // classes never match "/"
      {"a[/]c", "a/c", false},
      {"a[.-0]c", "a/c", false},
      {"a[.-0]c", "a.c", true},
      {"a[.-0]c", "a0c", true},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"[^a]", "^", true},  // only "!" negates
      {"a{,b}", "ab", true},
      {"a{,b}", "a", false},  // the empty alternative is dropped
      {"{x,y}z", "yz", true},
      {"{x,y}z", "z", false},
      {"{a,{b,c}d}", "cd", true},
      {"a,b", "a,b", true},
      {"a\\b", "a\\b", true},  // backslash is no escape
      {"a\\b", "ab", false},
      {"A*", "a", false},  // case significant
      {"A*", "Ab", true},
      {"a.b", "axb", false},
      {"a+(b)|$", "a+(b)|$", true},
      {"**", "any/thing/at/all", true},
      {"**/x", "x", true},
      {"**/x", "a/b/x", true},
      {"a/**", "a/b/c", true},
      {"a/**", "a", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a**b", "a/b", false},  // not a whole component: plain stars
      {"a**b", "axxb", true},
      {"/home/ann/pictures/*.photoslibrary", "/home/ann/pictures/my.photoslibrary", true},
      {"é*", "éa", true},
      {"[é]", "é", true},
  };
  for (const Case& c : cases) EXPECT_EQ(glob_matches(c.pattern, c.key), c.matches) << c.pattern << " vs " << c.key;
}

TEST(Glob, Errors) {
  struct Case {
    std::string pattern, message;
  };
  // Error texts are compared word for word, including the hint about escaping a brace with a
  // class.
  const std::vector<Case> cases = {
      {"c:/[ab", "error parsing glob 'c:/[ab': unclosed character class; missing ']'"},
      {"[]", "error parsing glob '[]': unclosed character class; missing ']'"},
      {"[b-a]", "error parsing glob '[b-a]': invalid range; 'b' > 'a'"},
      {"{a,b", "error parsing glob '{a,b': unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
      {"a}", "error parsing glob 'a}': unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
  };
  for (const Case& c : cases) {
    auto re = glob_to_regex(c.pattern);
    ASSERT_FALSE(re.ok()) << c.pattern;
    EXPECT_EQ(re.error(), c.message);
  }
}

TEST(Glob, SetReportsEveryMatchAscending) {
  GlobSet set;
  // add returns the new pattern's index; the rejected pattern takes no index, so the next one gets
  // 3, not 4.
  EXPECT_EQ(*set.add("/a/**"), 0u);
  EXPECT_EQ(*set.add("/a/b*"), 1u);
  EXPECT_EQ(*set.add("/c"), 2u);
  EXPECT_FALSE(set.add("/[").ok());
  EXPECT_EQ(*set.add("/a/*"), 3u);
  // The set is built once all patterns are added, then queried.
  ASSERT_TRUE(set.build().ok());
  EXPECT_EQ(set.size(), 4u);

  std::vector<int> hits;
  set.matches("/a/bee", hits);
  EXPECT_EQ(hits, (std::vector<int>{0, 1, 3}));
  // One more component leaves only the ** pattern, since single stars stop at a slash.
  set.matches("/a/bee/x", hits);
  EXPECT_EQ(hits, (std::vector<int>{0}));
  set.matches("/d", hits);
  EXPECT_TRUE(hits.empty());

  // A set built with no patterns is valid and matches nothing.
  GlobSet empty;
  ASSERT_TRUE(empty.build().ok());
  empty.matches("/a", hits);
  EXPECT_TRUE(hits.empty());
}
