/*
 * Tests ScanTree, the flat node array that make_tree builds from a nested ScanNode walk. Ids are
 * assigned breadth first, and each node stores sums over its subtree. Removing a subtree only
 * flags its nodes, and reaggregate must then run to recompute totals and ratings over the live
 * nodes. A critical folder makes its ancestors critical while own_rating stays per folder. Paths
 * are built by joining names under the root path, and every operation, including freeing a deep
 * unbuilt ScanNode, must cope with a chain of 300,000 levels.
 */
#include <gtest/gtest.h>

#include "core/tree/scan_tree.h"
#include "support/tree_builder.h"

using namespace halvex;
using halvex::test::find_node;
using halvex::test::folder;
using halvex::test::make_tree;
using halvex::test::rate;

namespace {

// Maps ids to names so expectations read as folder names instead of raw ids.
std::vector<std::string> names_of(const ScanTree& t, const std::vector<NodeId>& ids) {
  std::vector<std::string> out;
  for (NodeId id : ids) out.emplace_back(t.name(id));
  return out;
}

// data/{a/{a1,a2}, b/{b1}, c}: ids must be given level by level in listing order.
ScanTree sample() {
  // Traced: ids are 0 for the root, 1 to 3 for a, b and c, then 4 to 6 for a1, a2 and b1.
  return make_tree(folder("", 1, folder("a", 10, folder("a1", 100), folder("a2", 200)),
                          folder("b", 20, folder("b1", 300)), folder("c", 30)));
}

}  // namespace

TEST(ScanTreeBuild, IdsAreBreadthFirstInListingOrder) {
  ScanTree t = sample();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(names_of(t, {0, 1, 2, 3, 4, 5, 6}), (std::vector<std::string>{"", "a", "b", "c", "a1", "a2", "b1"}));
  EXPECT_EQ(names_of(t, t.children(0)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names_of(t, t.children(1)), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(names_of(t, t.children(2)), (std::vector<std::string>{"b1"}));
  EXPECT_TRUE(t.children(3).empty());
  EXPECT_EQ(t.nodes[0].parent, kNoNode);
  // Breadth-first numbering puts every parent before its children, which this checks for each
  // node.
  for (NodeId id = 1; id < t.size(); ++id) EXPECT_LT(t.nodes[id].parent, id);
  EXPECT_EQ(t.nodes[6].parent, 2u);
}

TEST(ScanTreeBuild, BuiltValuesAndSums) {
  ScanTree t = sample();
  const TreeNode& root = t.nodes[0];
  EXPECT_EQ(root.own_bytes, 1u);
  // 661 = 1 + 10 + 100 + 200 + 20 + 300 + 30, and each of the seven folders counts as one file.
  EXPECT_EQ(root.total_bytes, 661u);
  EXPECT_EQ(root.total_files, 7u);
  EXPECT_EQ(t.nodes[1].total_bytes, 310u);
  // ByRating lists safe, warning and critical bytes; with no rating set, every byte falls under
  // warning.
  EXPECT_EQ(root.by_rating, (ByRating{0, 661, 0}));
  EXPECT_EQ(root.rating, Rating::warning);
  EXPECT_EQ(root.rating_source, RatingSource{});
  EXPECT_FALSE(root.mark_rating());
  EXPECT_FALSE(root.scan_issue());
}

TEST(ScanTreeBuild, LoneRootAndUnreadableFolder) {
  ScanTree lone = make_tree(folder("", 4096));
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_TRUE(lone.children(0).empty());
  EXPECT_EQ(lone.nodes[0].total_bytes, 4096u);
  EXPECT_EQ(lone.nodes[0].total_files, 1u);

  // A folder the walk could not read keeps its issue and contributes no bytes, so the root total
  // is only its own 5.
  ScanNode refused("locked");
  refused.issue = ScanIssue::permissionDenied;
  ScanTree t = make_tree(folder("", 5, std::move(refused)));
  EXPECT_EQ(t.nodes[1].scan_issue(), ScanIssue::permissionDenied);
  EXPECT_EQ(t.nodes[1].own_bytes, 0u);
  EXPECT_EQ(t.nodes[0].total_bytes, 5u);
}

TEST(ScanTreeRemove, MiddleChildLeavesSiblingsInOrderAndSumsDrop) {
  ScanTree t = sample();
  const NodeId a = find_node(t, "a");
  remove_subtree(t, a);
  reaggregate(t);
  EXPECT_EQ(names_of(t, t.children(0)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(t.live_child_count(0), 2u);
  for (NodeId id : {find_node(t, "a"), find_node(t, "a/a1"), find_node(t, "a/a2")}) EXPECT_TRUE(t.nodes[id].removed);
  EXPECT_FALSE(t.nodes[find_node(t, "b/b1")].removed);
  // The root now sums only live folders: 1 + 20 + 300 + 30 = 351 bytes over four folders.
  EXPECT_EQ(t.nodes[0].total_bytes, 351u);
  EXPECT_EQ(t.nodes[0].total_files, 4u);
  EXPECT_EQ(t.nodes[0].by_rating.warning, 351u);
  // The removed folder keeps its record and shows only its own values.
  EXPECT_EQ(t.nodes[a].total_bytes, 10u);
  EXPECT_EQ(t.name(a), "a");
  EXPECT_EQ(t.nodes[a].child_count, 2u);
}

TEST(ScanTreeRemove, RootRemovesEverything) {
  ScanTree t = sample();
  // Removing the root flags every node, so each total falls back to its own bytes.
  remove_subtree(t, 0);
  reaggregate(t);
  for (NodeId id = 0; id < t.size(); ++id) {
    EXPECT_TRUE(t.nodes[id].removed);
    EXPECT_EQ(t.nodes[id].total_bytes, t.nodes[id].own_bytes);
  }
}

TEST(ScanTreeRating, CriticalBelowSafeAndItsRemoval) {
  ScanTree t = make_tree(folder("", 0, folder("cache", 50, folder("keys", 7))));
  const NodeId cache = find_node(t, "cache");
  const NodeId keys = find_node(t, "cache/keys");
  for (NodeId id = 0; id < t.size(); ++id) t.nodes[id].own_rating = Rating::safe;
  t.nodes[keys].own_rating = Rating::critical;
  reaggregate(t);
  EXPECT_EQ(t.nodes[cache].rating, Rating::critical);
  EXPECT_EQ(t.nodes[cache].own_rating, Rating::safe);
  EXPECT_EQ(t.nodes[0].rating, Rating::critical);
  // cache's 50 safe bytes and keys' 7 critical bytes are split by rating at the root, which owns
  // nothing.
  EXPECT_EQ(t.nodes[0].by_rating, (ByRating{50, 0, 7}));

  remove_subtree(t, keys);
  // Once keys is removed and sums are recomputed, nothing critical remains, so the ratings fall
  // back to safe.
  reaggregate(t);
  EXPECT_EQ(t.nodes[cache].rating, Rating::safe);
  EXPECT_EQ(t.nodes[0].rating, Rating::safe);
  EXPECT_EQ(t.nodes[0].by_rating, (ByRating{50, 0, 0}));
}

TEST(ScanTreePath, JoinsExactNamesOnce) {
  ScanTree t = make_tree(folder("", 0, folder("Child", 0, folder("GrandChild", 0))), "/srv/Data");
  EXPECT_EQ(node_path(t, 0), "/srv/Data");
  EXPECT_EQ(node_path(t, find_node(t, "Child/GrandChild")), "/srv/Data/Child/GrandChild");
  remove_subtree(t, 1);
  // Paths follow parent links, so a node under a removed folder still gets its full path.
  EXPECT_EQ(node_path(t, 2), "/srv/Data/Child/GrandChild");  // removed ones too
  EXPECT_EQ(NodePathClosure(t, 2)(), "/srv/Data/Child/GrandChild");

  ScanTree at_root = make_tree(folder("", 0, folder("etc", 0)), "/");
  // A root of "/" is joined without doubling the slash.
  EXPECT_EQ(node_path(at_root, 1), "/etc");
}

TEST(ScanTreeDepth, ChainFarDeeperThanAnyStackAllows) {
  // Every operation on the tree, and freeing the walk's nodes, must be independent of depth.
  constexpr NodeId kDepth = 300000;
  ScanNode root;
  {
    ScanNode* tip = &root;
    for (NodeId i = 0; i < kDepth; ++i) {
      tip->children.emplace_back("d");
      tip = &tip->children.back();
    }
    // Only the deepest node has bytes and a file, so the root's 4096 total must be carried through
    // every level.
    tip->bytes = 4096;
    tip->files = 1;
  }
  ScanTree t = make_tree(std::move(root), "/r");
  ASSERT_EQ(t.size(), kDepth + 1);
  EXPECT_EQ(t.nodes[0].total_bytes, 4096u);
  // The path is "/r" plus "/d" for each of the 300,000 levels: 2 + 2 × 300,000 characters.
  EXPECT_EQ(node_path(t, kDepth).size(), 2 + 2 * size_t{kDepth});
  remove_subtree(t, 1);
  reaggregate(t);
  EXPECT_TRUE(t.nodes[kDepth].removed);
  // Removing node 1 takes the whole chain, leaving only the root's own zero bytes.
  EXPECT_EQ(t.nodes[0].total_bytes, 0u);

  // A deep ScanNode dropped without building (e.g. by an exception) is freed just as well.
  ScanNode deep;
  // deep goes out of scope unbuilt at the end of the test, so destroying it must not recurse once
  // per level.
  ScanNode* tip = &deep;
  for (NodeId i = 0; i < kDepth; ++i) {
    tip->children.emplace_back("d");
    tip = &tip->children.back();
  }
}
