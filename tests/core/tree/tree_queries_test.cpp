/*
 * Checks the read side of a scanned tree: the natural name comparison, sorted pages of a folder's
 * children and the view of one folder. Each test builds a small tree with make_tree, may change
 * own ratings, marks or removed folders, and calls reaggregate before querying, because pages and
 * views read the summed sizes, ratings and partial flags. kReasons lends the rule reasons that
 * rating reasons quote.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/tree/tree_queries.h"
#include "support/tree_builder.h"

using namespace halvex;
using halvex::test::find_node;
using halvex::test::folder;
using halvex::test::make_tree;

namespace {

struct FakeRule {
  std::string reason;
};
// Rule 0 and rule 1 read these two reasons; the rating-reason cases show that any other index,
// such as 2 or 9, reads as the built-in rule.
const std::vector<FakeRule> kRules = {{"Package caches can be downloaded again."}, {"Build output."}};
const RuleReasons kReasons = RuleReasons::of(kRules);

// Offset 0 and limit 100 cover every folder these tests make, so the names are the whole sorted
// child list; a folder without a page records a failure.
std::vector<std::string> page_names(const ScanTree& t, NodeId id, SortKey key, SortDir dir) {
  auto page = children_page(t, id, key, dir, 0, 100, kReasons);
  EXPECT_TRUE(page.has_value());
  std::vector<std::string> out;
  for (const NodeView& v : page->items) out.push_back(v.name);
  return out;
}

}  // namespace

// Each case is checked both ways, the swapped call expecting the mirrored ordering. Digit runs
// compare by value with leading zeros ignored (a012 equals a12, x0 equals x000), yet x0 is greater
// than x, and letters compare without case, so file9 comes before file10 and File2 before both.
TEST(NaturalCompare, Table) {
  using O = std::strong_ordering;
  struct Case {
    const char* a;
    const char* b;
    O expected;
  } cases[] = {
      {"file9", "file10", O::less},
      {"File2", "file9", O::less},
      {"a012", "a12", O::equal},
      {"x0", "x000", O::equal},
      {"x0", "x", O::greater},
      {"a01b", "a1c", O::less},
      {"Docs", "docs", O::equal},
      {"", "", O::equal},
      {"", "a", O::less},
      {"2", "a", O::less},  // digits compare with letters by code point
      {"99999999999999999999999", "100000000000000000000000", O::less},  // beyond 64 bits
      {"\xC3\x84pfel", "\xC3\xA4pfel", O::equal},  // Ä / ä
      {"\xCE\xA3", "\xCF\x83", O::equal},          // capital sigma is always U+03C3
      {"\xCE\xA3", "\xCF\x82", O::greater},        // ... never the final form
      {"\xC4\xB0", "\xC4\xB0", O::equal},
      {"\xC4\xB0", "i", O::greater},               // U+0130 maps to i + U+0307: longer, same start
      {"\xC4\xB0", "i\xCC\x87", O::greater},      // mapped per character, not per text
      {"\xD9\xA3", "4", O::greater},               // Arabic-Indic digits are no number
      {"a\xFF", "a\xEF\xBF\xBD", O::equal},        // an invalid byte reads as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(natural_compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    const O mirrored = c.expected == O::less ? O::greater : c.expected == O::greater ? O::less : O::equal;
    EXPECT_EQ(natural_compare(c.b, c.a), mirrored) << c.b << " vs " << c.a;
  }
}

// Docs and docs compare equal, so size decides and the 20-byte docs leads in both directions: the
// tie-break does not turn with the direction. With equal sizes too, the descending page keeps the
// listing order.
TEST(ChildrenPage, NameOrderIsNaturalAndTiesGoToTheLarger) {
  ScanTree t = make_tree(folder("", 0, folder("file10", 1), folder("file9", 1), folder("File2", 1)));
  EXPECT_EQ(page_names(t, 0, SortKey::name, SortDir::asc), (std::vector<std::string>{"File2", "file9", "file10"}));
  EXPECT_EQ(page_names(t, 0, SortKey::name, SortDir::desc), (std::vector<std::string>{"file10", "file9", "File2"}));

  ScanTree docs = make_tree(folder("", 0, folder("Docs", 10), folder("docs", 20)));
  EXPECT_EQ(page_names(docs, 0, SortKey::name, SortDir::asc), (std::vector<std::string>{"docs", "Docs"}));
  EXPECT_EQ(page_names(docs, 0, SortKey::name, SortDir::desc), (std::vector<std::string>{"docs", "Docs"}));
  ScanTree same = make_tree(folder("", 0, folder("Docs", 10), folder("docs", 10)));
  EXPECT_EQ(page_names(same, 0, SortKey::name, SortDir::desc), (std::vector<std::string>{"Docs", "docs"}));
}

// The equal p and r stay in listing order both ways, so ascending is not the descending list
// reversed.
TEST(ChildrenPage, SizeOrderKeepsListingOrderForEqualSizes) {
  ScanTree t = make_tree(folder("", 0, folder("p", 5), folder("q", 9), folder("r", 5)));
  EXPECT_EQ(page_names(t, 0, SortKey::size, SortDir::desc), (std::vector<std::string>{"q", "p", "r"}));
  EXPECT_EQ(page_names(t, 0, SortKey::size, SortDir::asc), (std::vector<std::string>{"p", "r", "q"}));
}

// Descending puts the critical folders before w, which keeps the default rating, and w before s;
// ascending flips only that order, while c2 (30 bytes) stays ahead of c1 (10 bytes) both ways.
TEST(ChildrenPage, RatingOrderPutsLargestFirstWithinARating) {
  ScanTree t = make_tree(folder("", 0, folder("s", 500), folder("c1", 10), folder("w", 1), folder("c2", 30)));
  t.nodes[find_node(t, "s")].own_rating = Rating::safe;
  t.nodes[find_node(t, "c1")].own_rating = Rating::critical;
  t.nodes[find_node(t, "c2")].own_rating = Rating::critical;
  reaggregate(t);
  EXPECT_EQ(page_names(t, 0, SortKey::rating, SortDir::desc), (std::vector<std::string>{"c2", "c1", "w", "s"}));
  EXPECT_EQ(page_names(t, 0, SortKey::rating, SortDir::asc), (std::vector<std::string>{"s", "w", "c2", "c1"}));
}

// total counts all three children whatever the window. An offset at or past the end gives no
// items, a zero limit none, and 0xFFFFFFFF as offset or limit must not wrap: offset 1 with the
// largest limit still yields the two remaining children.
TEST(ChildrenPage, OffsetsLimitsAndMissingFolders) {
  ScanTree t = make_tree(folder("", 0, folder("a", 3), folder("b", 2), folder("c", 1, folder("leaf", 0))));
  struct Case {
    uint32_t offset, limit;
    size_t items;
  } cases[] = {{0, 2, 2}, {2, 2, 1}, {3, 2, 0}, {0, 0, 0}, {1, 0xFFFFFFFF, 2}, {0xFFFFFFFF, 0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    auto page = children_page(t, 0, SortKey::size, SortDir::desc, c.offset, c.limit, kReasons);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 3u);
    EXPECT_EQ(page->items.size(), c.items) << c.offset << "/" << c.limit;
  }
  // In size-descending order the children are a (3), b (2), c (1), so offset 1 with limit 1 gives
  // b.
  auto second = children_page(t, 0, SortKey::size, SortDir::desc, 1, 1, kReasons);
  EXPECT_EQ(second->items.at(0).name, "b");

  // A folder with no children gives an empty page, not no page.
  auto leaf = children_page(t, find_node(t, "c/leaf"), SortKey::name, SortDir::asc, 0, 10, kReasons);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->total, 0u);
  EXPECT_TRUE(leaf->items.empty());

  remove_subtree(t, find_node(t, "b"));
  reaggregate(t);
  // A removed folder and the id one past the last node both give no page; the root then counts
  // only two children.
  EXPECT_FALSE(children_page(t, find_node(t, "b"), SortKey::size, SortDir::asc, 0, 10, kReasons));
  EXPECT_FALSE(children_page(t, t.size(), SortKey::size, SortDir::asc, 0, 10, kReasons));
  EXPECT_EQ(children_page(t, 0, SortKey::size, SortDir::asc, 0, 10, kReasons)->total, 2u);
}

// The root shows the tree's root path as its name. After gone (2 bytes) is removed, the root sums
// 7 + 4096 + 1 = 4104 bytes and three files, one per folder with bytes, and counts one child.
TEST(NodeView, FieldsOfRootAndChild) {
  ScanTree t = make_tree(folder("", 7, folder("sub", 4096, folder("x", 1)), folder("gone", 2)), "/home/ann");
  remove_subtree(t, find_node(t, "gone"));
  t.nodes[1].mark = static_cast<uint8_t>(Rating::safe);
  reaggregate(t);

  auto root = node_view(t, 0, kReasons);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "/home/ann");
  EXPECT_EQ(root->path, "/home/ann");
  EXPECT_EQ(root->childCount, 1u);
  EXPECT_EQ(root->totalBytes, 4104u);
  EXPECT_EQ(root->ownBytes, 7u);
  EXPECT_EQ(root->totalFiles, 3u);
  EXPECT_EQ(root->ownFiles, 1u);
  EXPECT_FALSE(root->mark);

  auto sub = node_view(t, find_node(t, "sub"), kReasons);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->id, 1u);
  EXPECT_EQ(sub->name, "sub");
  EXPECT_EQ(sub->path, "/home/ann/sub");
  EXPECT_EQ(sub->mark, Rating::safe);
  // All 4097 bytes of sub and x sit in the second slot, where folders left at the default rating
  // count, although sub is marked Safe.
  EXPECT_EQ(sub->byRating, (ByRating{0, 4097, 0}));

  // A removed folder, the id one past the last node and kNoNode each give no view.
  EXPECT_FALSE(node_view(t, find_node(t, "gone"), kReasons));
  EXPECT_FALSE(node_view(t, t.size(), kReasons));
  EXPECT_FALSE(node_view(t, kNoNode, kReasons));
}

// Each invalid byte, in a name or in the root path, shows as U+FFFD, and names sort by that
// replaced text, so the name with the invalid byte sorts last.
TEST(NodeView, InvalidNameBytesShowReplacementAndSortByIt) {
  ScanTree t = make_tree(folder("", 0, folder("b\xFF", 1), folder("b\xEF\xBF\xBC", 1), folder("bz", 1)), "/d\xFE");
  auto v = node_view(t, 1, kReasons);
  EXPECT_EQ(v->name, "b\xEF\xBF\xBD");
  EXPECT_EQ(v->path, "/d\xEF\xBF\xBD/b\xEF\xBF\xBD");
  EXPECT_EQ(node_view(t, 0, kReasons)->name, "/d\xEF\xBF\xBD");
  // z < U+FFFC < U+FFFD
  EXPECT_EQ(page_names(t, 0, SortKey::name, SortDir::asc),
            (std::vector<std::string>{"bz", "b\xEF\xBF\xBC", "b\xEF\xBF\xBD"}));
}

// The reason follows the rating source: a rule quotes its reason from kReasons, an inherited rule
// adds a prefix, marks have fixed texts. When the subfolder is more severe than the folder's own
// rating, the reason starts with what it contains; a Safe subfolder under a Warning default adds
// nothing.
TEST(NodeView, RatingReasons) {
  using K = RatingSourceKind;
  struct Case {
    RatingSource source;
    Rating own, below;  // the folder's own rating and its one subfolder's
    const char* reason;
  } cases[] = {
      {{K::defaultRating, 0}, Rating::warning, Rating::warning, "Not on the known list, so think before removing."},
      {{K::defaultRating, 0}, Rating::warning, Rating::safe, "Not on the known list, so think before removing."},
      {{K::userMark, 0}, Rating::safe, Rating::safe, "You marked this folder."},
      {{K::inheritedMark, 0}, Rating::safe, Rating::safe, "Inside a folder you marked."},
      {{K::rule, 1}, Rating::safe, Rating::safe, "Build output."},
      {{K::rule, 0}, Rating::safe, Rating::warning, "Contains warning items. Package caches can be downloaded again."},
      {{K::rule, 0}, Rating::safe, Rating::critical, "Contains critical items. Package caches can be downloaded again."},
      {{K::rule, 2}, Rating::safe, Rating::safe, "Built-in rule"},
      {{K::inheritedRule, 1}, Rating::safe, Rating::safe, "Inside a known folder: Build output."},
      {{K::inheritedRule, 9}, Rating::safe, Rating::safe, "Inside a known folder: Built-in rule"},
      {{K::userMark, 0}, Rating::warning, Rating::critical, "Contains critical items. You marked this folder."},
  };
  // A fresh tree for each case, with f as node 1 and g below it as node 2; reaggregate carries g's
  // rating up into f's rating.
  for (const Case& c : cases) {
    ScanTree t = make_tree(folder("", 0, folder("f", 1, folder("g", 1))));
    t.nodes[1].rating_source = c.source;
    t.nodes[1].own_rating = c.own;
    t.nodes[2].own_rating = c.below;
    reaggregate(t);
    auto v = node_view(t, 1, kReasons);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->ratingReason, c.reason);
    EXPECT_EQ(v->ratingSource, c.source);
    EXPECT_EQ(v->ownRating, c.own);
    EXPECT_EQ(v->rating, most_severe(c.own, c.below));
  }
  // Without a rule list every rule reads as the built-in one.
  ScanTree t = make_tree(folder("", 0, folder("f", 1)));
  t.nodes[1].rating_source = {K::rule, 0};
  EXPECT_EQ(node_view(t, 1, RuleReasons{})->ratingReason, "Built-in rule");
}

// A folder the scan did not count (not readable, or not listed before a stop) makes every folder
// above it partial, however deep it lies; one left as another volume does not, nor does a removed
// one. The folder itself is not partial: nothing of it was counted.
TEST(NodeView, PartialWhenAFolderBelowIsNotCounted) {
  // An empty issue means deep was listed normally; removed takes deep out before the sums are made
  // again.
  struct Case {
    std::optional<ScanIssue> issue;
    bool removed;
    bool partial_above;
  };
  const std::vector<Case> cases = {
      {ScanIssue::notListed, false, true},        {ScanIssue::permissionDenied, false, true},
      {ScanIssue::notFound, false, true},         {ScanIssue::other, false, true},
      {ScanIssue::otherVolume, false, false},     {std::nullopt, false, false},
      {ScanIssue::notListed, true, false},
  };
  for (const Case& c : cases) {
    ScanNode deep = folder("deep", 0);
    deep.issue = c.issue;
    // deep lies three levels down, beside a sibling branch, so the flag must pass through a and b
    // to the root and must not reach beside.
    ScanTree t = make_tree(folder("", 1, folder("a", 2, folder("b", 3, std::move(deep))), folder("beside", 4)));
    if (c.removed) remove_subtree(t, find_node(t, "a/b/deep"));
    reaggregate(t);
    const std::string why = c.issue ? std::to_string(static_cast<int>(*c.issue)) : "none";
    for (const char* above : {"", "a", "a/b"})
      EXPECT_EQ(node_view(t, find_node(t, above), kReasons)->partial, c.partial_above) << why << " " << above;
    EXPECT_FALSE(node_view(t, find_node(t, "beside"), kReasons)->partial) << why;
    // A removed folder has no view, so deep itself is checked only while it stays.
    if (!c.removed) {
      EXPECT_FALSE(node_view(t, find_node(t, "a/b/deep"), kReasons)->partial) << why;
    }
  }
}
