#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tree/summary.h"
#include "support/tree_builder.h"

using namespace halvex;
using halvex::test::find_node;
using halvex::test::folder;
using halvex::test::make_tree;

namespace {

std::vector<std::string> largest_names(const ScanTree& t, size_t limit = 10) {
  std::vector<std::string> out;
  for (NodeId id : largest_items(t, limit)) out.emplace_back(t.name(id));
  return out;
}

void set_all(ScanTree& t, Rating r) {
  for (TreeNode& n : t.nodes) n.own_rating = r;
}

}  // namespace

TEST(LargestItems, ReplacementByTheEightyPercentRule) {
  struct Case {
    uint64_t a, b, c;  // own bytes of A, of its only subfolder B, and of B's only subfolder C
    std::vector<std::string> expected;
  } cases[] = {
      {20, 80, 0, {"B"}},   // B holds 80 of A's 100
      {21, 79, 0, {"A"}},   // 79 of 100: A stays and B is not listed
      {10, 18, 72, {"C"}},  // B replaces A, then C (exactly 0.8 of B's 90) replaces B
      {0, 0, 50, {"C"}},    // a folder and its only subfolder of the same size end as the subfolder
  };
  for (const Case& c : cases) {
    ScanTree t = make_tree(folder("", 0, folder("A", c.a, folder("B", c.b, folder("C", c.c)))));
    EXPECT_EQ(largest_names(t), c.expected) << c.a << "/" << c.b << "/" << c.c;
  }
}

TEST(LargestItems, SiblingsLimitAndLaterReplacement) {
  // Twelve separate folders of 1000, 990, ... 890 bytes; f9 (910) holds "deep" of 810, which
  // comes after f10 and f11 and still replaces f9 once the list is full.
  ScanNode root = folder("", 0);
  for (int i = 0; i < 12; ++i) {
    const uint64_t total = 1000 - 10 * static_cast<uint64_t>(i);
    ScanNode f = folder("f" + std::to_string(i), i == 9 ? 100 : total);
    if (i == 9) f.children.push_back(folder("deep", 810));
    root.children.push_back(std::move(f));
  }
  ScanTree t = make_tree(std::move(root));
  EXPECT_EQ(largest_names(t), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "deep"}));
  EXPECT_EQ(largest_names(t, 3), (std::vector<std::string>{"f0", "f1", "f2"}));

  ScanTree twins = make_tree(folder("", 0, folder("twin_a", 5), folder("zero", 0), folder("twin_b", 5)));
  EXPECT_EQ(largest_names(twins), (std::vector<std::string>{"twin_a", "twin_b"}));  // zero-size never listed
}

TEST(LargestItems, OnlyTheFourHundredLargestAreConsidered) {
  ScanNode wide = folder("", 0);
  for (int i = 0; i < 1000; ++i) wide.children.push_back(folder("g" + std::to_string(i), 1000000 - static_cast<uint64_t>(i)));
  ScanTree w = make_tree(std::move(wide));
  std::vector<NodeId> ids = largest_items(w, 1000);
  ASSERT_EQ(ids.size(), 400u);
  EXPECT_EQ(w.name(ids.front()), "g0");
  EXPECT_EQ(w.name(ids.back()), "g399");

  // Equal sizes across the cut: the earlier folders are kept, in their order.
  ScanNode ties = folder("", 0);
  for (int i = 0; i < 500; ++i) ties.children.push_back(folder("t" + std::to_string(i), 7));
  ties.children.push_back(folder("big", 8));
  ScanTree t = make_tree(std::move(ties));
  ids = largest_items(t, 1000);
  ASSERT_EQ(ids.size(), 400u);
  EXPECT_EQ(t.name(ids[0]), "big");
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_EQ(t.name(ids[i]), "t" + std::to_string(i - 1)) << i;
}

TEST(TreeSummary, CountsTotalsAndReclaimable) {
  // root(warning)/{cache(safe)/{old(safe), keys(warning)}, tmp(safe)/{x(safe)}, locked(issue)}
  ScanNode locked("locked");
  locked.issue = ScanIssue::permissionDenied;
  ScanTree t = make_tree(folder("", 1,
                                folder("cache", 100, folder("old", 40), folder("keys", 3)),
                                folder("tmp", 10, folder("x", 5)), std::move(locked)),
                         "/home/ann");
  set_all(t, Rating::safe);
  t.nodes[0].own_rating = Rating::warning;
  t.nodes[find_node(t, "cache/keys")].own_rating = Rating::warning;
  reaggregate(t);
  t.scan_ms = 42;

  ScanSummary s = tree_summary(t, RuleReasons{});
  EXPECT_EQ(s.root.path, "/home/ann");
  EXPECT_EQ(s.totalBytes, 159u);
  EXPECT_EQ(s.totalFiles, 6u);
  EXPECT_EQ(s.totalDirs, 7u);
  EXPECT_EQ(s.unreadableDirs, 1u);
  EXPECT_EQ(s.byRating, (ByRating{155, 4, 0}));
  EXPECT_EQ(s.byRating, s.root.byRating);
  // cache holds a Warning folder: only its Safe "old" counts, plus tmp and locked whole.
  EXPECT_EQ(s.reclaimableBytes, 40u + 15u);
  EXPECT_EQ(s.scanMs, 42u);
  EXPECT_FALSE(s.cancelled);
  ASSERT_FALSE(s.largest.empty());
  EXPECT_EQ(s.largest[0].name, "cache");

  remove_subtree(t, find_node(t, "locked"));
  reaggregate(t);
  s = tree_summary(t, RuleReasons{});
  EXPECT_EQ(s.totalDirs, 6u);
  EXPECT_EQ(s.unreadableDirs, 0u);
}

TEST(TreeSummary, OnlyFoldersWhoseListingFailedCountAsUnreadable) {
  // A mount point is left out on purpose and a folder a stopped scan did not list is said by
  // `cancelled`: neither is a folder that "could not be read".
  const struct {
    ScanIssue issue;
    uint64_t unreadable;
  } cases[] = {{ScanIssue::permissionDenied, 1}, {ScanIssue::notFound, 1}, {ScanIssue::other, 1},
               {ScanIssue::otherVolume, 0}, {ScanIssue::notListed, 0}};
  for (const auto& c : cases) {
    ScanNode odd("odd");
    odd.issue = c.issue;
    ScanTree t = make_tree(folder("", 1, std::move(odd), folder("plain", 2)));
    EXPECT_EQ(tree_summary(t, RuleReasons{}).unreadableDirs, c.unreadable) << static_cast<int>(c.issue);
  }
}

TEST(TreeSummary, LoneRootIsReclaimableOnlyWhenSafe) {
  ScanTree t = make_tree(folder("", 8192));
  ScanSummary s = tree_summary(t, RuleReasons{});
  EXPECT_EQ(s.totalDirs, 1u);
  EXPECT_TRUE(s.largest.empty());
  EXPECT_EQ(s.reclaimableBytes, 0u);
  set_all(t, Rating::safe);
  reaggregate(t);
  EXPECT_EQ(tree_summary(t, RuleReasons{}).reclaimableBytes, 8192u);
}

TEST(TreeSummary, DeletedRoot) {
  ScanTree t = make_tree(folder("", 10, folder("a", 20, folder("b", 30))), "/gone");
  set_all(t, Rating::safe);
  t.scan_ms = 9;
  t.cancelled = true;
  remove_subtree(t, 0);
  reaggregate(t);

  ScanSummary s = tree_summary(t, RuleReasons{});
  EXPECT_EQ(s.root.id, 0u);
  EXPECT_EQ(s.root.name, "/gone");
  EXPECT_EQ(s.root.path, "/gone");
  EXPECT_EQ(s.root.ratingReason, "Deleted");
  EXPECT_EQ(s.root.rating, Rating::safe);
  EXPECT_EQ(s.root.ownRating, Rating::safe);
  EXPECT_EQ(s.root.ratingSource, RatingSource{});
  EXPECT_EQ(s.root.totalBytes + s.root.ownBytes + s.root.totalFiles + s.root.ownFiles + s.root.childCount, 0u);
  EXPECT_EQ(s.root.byRating, ByRating{});
  EXPECT_FALSE(s.root.mark);
  EXPECT_FALSE(s.root.issue);
  EXPECT_EQ(s.totalBytes + s.totalFiles + s.totalDirs + s.unreadableDirs + s.reclaimableBytes, 0u);
  EXPECT_EQ(s.byRating, ByRating{});
  EXPECT_TRUE(s.largest.empty());
  EXPECT_EQ(s.scanMs, 9u);
  EXPECT_TRUE(s.cancelled);
}
