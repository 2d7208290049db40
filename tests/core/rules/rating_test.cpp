/*
 * Tests for folder rating: rate_tree over a scanned tree, classify_path for a single path,
 * rate_from_ancestors and rating_reason, mostly against the built-in rules loaded for Windows with
 * every environment folder placed under a temporary directory. Each test builds a ScanTree with
 * the test helpers, may add a MarkMap keyed by path key, rates it, and compares each node's own
 * rating and its source with expected FolderRating values. Most tests end by checking that
 * classify_path gives the same answer for every live node, so whole-tree rating and per-path
 * rating must stay in step. The last test repeats the mark checks with Linux keys, where names are
 * compared byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/path_key.h"
#include "core/rules/rating.h"
#include "core/tree/tree_queries.h"
#include "support/temp_dir.h"
#include "support/tree_builder.h"
#include "support/unprivileged.h"

using namespace halvex;

namespace {

// Helpers for expected values: a rating plus the kind of source and a rule index; marks and the
// default always carry index 0.
FolderRating from_rule(Rating r, uint16_t index) { return {r, {RatingSourceKind::rule, index}}; }
FolderRating inherited_rule(Rating r, uint16_t index) { return {r, {RatingSourceKind::inheritedRule, index}}; }
FolderRating user_mark(Rating r) { return {r, {RatingSourceKind::userMark, 0}}; }
FolderRating inherited_mark(Rating r) { return {r, {RatingSourceKind::inheritedMark, 0}}; }
// What a folder gets when no mark or rule reaches it, directly or through an ancestor: Warning,
// from the default source.
const FolderRating kDefault{Rating::warning, {RatingSourceKind::defaultRating, 0}};

// A folder holding one file of one block, with the given subfolders.
template <class... Kids>
ScanNode node(std::string name, Kids&&... kids) {
  // Every folder holds 4096 bytes of its own, so the byte sums checked below are multiples of
  // 4096.
  return test::folder(std::move(name), 4096, std::forward<Kids>(kids)...);
}

// Rule indices of the built-in document on Windows.
constexpr uint16_t kNodeModules = 0, kRustTarget = 10, kTempWindows = 26, kGit = 28, kWindowsSystem = 31;

}  // namespace

// Fixture owning a temporary folder, a Windows RuleEnv whose variables point into it, and the
// built-in rules loaded against that environment in SetUp.
class RatingTest : public ::testing::Test {
 protected:
  // Pointing the variables into dir_ means path rules written with %VAR% resolve to folders these
  // tests can create and scan.
  void SetUp() override {
    // The Windows rules, with their folders placed under this test's temporary folder.
    env_.os = RuleOs::windows;
    env_.home = dir_ / "Users/Ann";
    env_.vars = {{"USERPROFILE", env_.home},
                 {"LOCALAPPDATA", env_.home + "/AppData/Local"},
                 {"APPDATA", env_.home + "/AppData/Roaming"},
                 {"SYSTEMROOT", dir_ / "Windows"},
                 {"PROGRAMFILES", dir_ / "Program Files"}};
    // A load failure stops the test here, since every test below depends on builtin_.
    auto loaded = load_rules(builtin_rules_json(), env_);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    builtin_ = std::move(loaded).value();
  }

  // Wraps rule objects in a version 1 document; an empty string gives a set with no rules. On
  // failure it records the error and returns an empty RuleSet so the test can go on.
  RuleSet custom(const std::string& rules_json) {
    auto loaded = load_rules(R"({"version":1,"rules":[)" + rules_json + "]}", env_);
    EXPECT_TRUE(loaded.ok()) << loaded.error().text();
    return loaded.ok() ? std::move(loaded).value() : RuleSet{};
  }

  // Reads the folder's own rating and its source, not the subtree rating; a missing folder records
  // a failure and returns a default FolderRating.
  static FolderRating own(const ScanTree& tree, const std::string& rel) {
    NodeId id = test::find_node(tree, rel);
    EXPECT_NE(id, kNoNode) << rel;
    if (id == kNoNode) return {};
    return {tree.nodes[id].own_rating, tree.nodes[id].rating_source};
  }

  // classify_path must agree with rate_tree on every live folder.
  static void expect_classify_agrees(const RuleSet& rules, const ScanTree& tree, const MarkMap& marks) {
    // Removed nodes are skipped because rate_tree leaves their stale values as they are (see
    // RemovedFoldersAreLeftAlone).
    for (NodeId id = 0; id < tree.size(); ++id) {
      if (tree.nodes[id].removed) continue;
      const TreeNode& n = tree.nodes[id];
      EXPECT_EQ(classify_path(rules, node_path(tree, id), marks), (FolderRating{n.own_rating, n.rating_source}))
          << node_path(tree, id);
    }
  }

  // The fixture's rules are the Windows ones, so its folders are keyed the Windows way.
  std::string key(const std::string& rel) const { return windows_path_key(dir_ / rel); }

  test::TempDir dir_;
  RuleEnv env_;
  // Rule indices such as kGit and kNodeModules are positions in this set.
  RuleSet builtin_;
};

TEST_F(RatingTest, NameRulesAndInheritance) {
  // An upper-case NODE_MODULES sits next to node_modules to show that name rules match without
  // regard to case.
  ScanTree tree = test::make_tree(
      node("", node("node_modules", node("pkg"), node(".git", node("objects"))), node("src"), node("NODE_MODULES")),
      dir_ / "proj");
  rate_tree(builtin_, tree, {});
  EXPECT_EQ(own(tree, ""), kDefault);
  EXPECT_EQ(own(tree, "src"), kDefault);
  EXPECT_EQ(own(tree, "node_modules"), from_rule(Rating::safe, kNodeModules));
  EXPECT_EQ(own(tree, "NODE_MODULES"), from_rule(Rating::safe, kNodeModules));
  EXPECT_EQ(own(tree, "node_modules/pkg"), inherited_rule(Rating::safe, kNodeModules));
  // A rule matching the folder itself replaces what it inherits: .git inside the Safe node_modules
  // gets its own Critical rule.
  EXPECT_EQ(own(tree, "node_modules/.git"), from_rule(Rating::critical, kGit));
  EXPECT_EQ(own(tree, "node_modules/.git/objects"), inherited_rule(Rating::critical, kGit));
  // rate_tree ends with the sums: the Critical folder below shows in its ancestors' rating.
  const TreeNode& nm = tree.nodes[test::find_node(tree, "node_modules")];
  // The subtree rating is the most severe in the subtree: node_modules is Safe itself, but .git
  // below it is Critical.
  EXPECT_EQ(nm.rating, Rating::critical);
  // node_modules and pkg are Safe and .git and objects are Critical, two folders of 4096 bytes
  // each, and nothing is Warning.
  EXPECT_EQ(nm.by_rating, (ByRating{2 * 4096, 0, 2 * 4096}));
  // With no marks, no node carries a mark value.
  EXPECT_EQ(tree.nodes[0].mark, kNone8);
  expect_classify_agrees(builtin_, tree, {});
}

TEST_F(RatingTest, SiblingRequirement) {
  // The Cargo.toml sibling is a real file next to rs, a folder next to dirsib, a link to a real
  // file next to link, a dangling link next to dangling, and a lower-case name next to lower; none
  // has no sibling at all.
  test::write_text(dir_ / "ws/rs/Cargo.toml", "");
  test::make_dirs(dir_ / "ws/dirsib/Cargo.toml");
  test::make_dirs(dir_ / "ws/link");
  test::make_symlink(dir_ / "ws/rs/Cargo.toml", dir_ / "ws/link/Cargo.toml");
  test::make_dirs(dir_ / "ws/dangling");
  test::make_symlink(dir_ / "ws/nowhere", dir_ / "ws/dangling/Cargo.toml");
  test::write_text(dir_ / "ws/lower/cargo.toml", "");
  ScanTree tree = test::make_tree(node("", node("rs", node("Target")), node("none", node("target")),
                                       node("dirsib", node("target")), node("link", node("target")),
                                       node("dangling", node("target")), node("lower", node("target"))),
                                  dir_ / "ws");
  rate_tree(builtin_, tree, {});
  // "Target" still matches the lower-case name rule, while the sibling name itself must match
  // exactly.
  EXPECT_EQ(own(tree, "rs/Target"), from_rule(Rating::safe, kRustTarget));
  EXPECT_EQ(own(tree, "none/target"), kDefault);
  EXPECT_EQ(own(tree, "dirsib/target"), from_rule(Rating::safe, kRustTarget));  // a folder passes too
  EXPECT_EQ(own(tree, "link/target"), from_rule(Rating::safe, kRustTarget));    // links are followed
  // Following the dangling link finds nothing, so the requirement fails and the default applies.
  EXPECT_EQ(own(tree, "dangling/target"), kDefault);
  EXPECT_EQ(own(tree, "lower/target"), kDefault);  // the entry name is not case-folded
  expect_classify_agrees(builtin_, tree, {});
}

TEST_F(RatingTest, SiblingThatCannotBeReadIsRejected) {
  test::write_text(dir_ / "locked/proj/Cargo.toml", "");
  const std::string target = dir_ / "locked/proj/target";
  // First confirms the rule applies while the parent can still be read.
  ASSERT_EQ(classify_path(builtin_, target, {}), from_rule(Rating::safe, kRustTarget));
  test::hand_to_unprivileged(dir_.path());
  // With mode 0 on locked, an unprivileged process cannot look inside it, so the Cargo.toml check
  // cannot succeed.
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0), 0);
  // The child process returns 0 only when the rule was rejected, i.e. the path fell back to the
  // default.
  int rc = test::run_unprivileged([&] {
    return classify_path(builtin_, target, {}) == kDefault ? 0 : 1;
  });
  ::chmod((dir_ / "locked").c_str(), 0755);
  EXPECT_EQ(rc, 0);
}

TEST_F(RatingTest, SiblingRuleNeverAppliesWithoutAParent) {
  test::write_text(dir_ / "y", "");
  // Rule 0 matches "/" and rule 1 matches any folder named x, and both require a sibling.
  RuleSet rules = custom(R"({"id":"root","match":{"path":"/"},"requires_sibling":"tmp","rating":"critical","scope":"subtree","reason":"r"},
      {"id":"x","match":{"name":"x"},"requires_sibling":"y","rating":"critical","scope":"subtree","reason":"r"})");
  // "/" has no parent in which to look for tmp, so rule 0 never applies.
  EXPECT_EQ(classify_path(rules, "/", {}), kDefault);
  EXPECT_EQ(classify_path(rules, "x", {}), kDefault);  // a relative name has no parent either
  // An absolute path has a parent, dir_, which holds y, so rule 1 applies.
  EXPECT_EQ(classify_path(rules, dir_ / "x", {}), from_rule(Rating::critical, 1));

  // A scan rooted at "/" gives its root the same default as classify_path.
  ScanTree root_scan = test::make_tree(node("", node("tmp")), "/");
  rate_tree(rules, root_scan, {});
  EXPECT_EQ(own(root_scan, ""), kDefault);
}

TEST_F(RatingTest, MarksComeFirst) {
  ScanTree tree = test::make_tree(
      node("", node("repo", node(".git", node("objects"))),
           node("safe", node(".git", node("hooks")), node("plain", node("deep")), node("own"))),
      dir_ / "m");
  // Marks: Safe on repo/.git over its Critical rule, Safe on safe, and Warning on safe/own below
  // that Safe mark.
  const MarkMap marks = {{key("m/repo/.git"), Rating::safe},
                         {key("m/safe"), Rating::safe},
                         {key("m/safe/own"), Rating::warning}};
  rate_tree(builtin_, tree, marks);
  EXPECT_EQ(own(tree, "repo"), kDefault);
  EXPECT_EQ(own(tree, "repo/.git"), user_mark(Rating::safe));  // the mark beats the Critical rule
  EXPECT_EQ(own(tree, "repo/.git/objects"), inherited_mark(Rating::safe));
  EXPECT_EQ(own(tree, "safe"), user_mark(Rating::safe));
  // A rule matching the folder itself still beats a mark inherited from above.
  EXPECT_EQ(own(tree, "safe/.git"), from_rule(Rating::critical, kGit));
  EXPECT_EQ(own(tree, "safe/.git/hooks"), inherited_rule(Rating::critical, kGit));
  EXPECT_EQ(own(tree, "safe/plain/deep"), inherited_mark(Rating::safe));
  // A mark on the folder itself beats the mark it would inherit.
  EXPECT_EQ(own(tree, "safe/own"), user_mark(Rating::warning));
  // The mark field holds the mark's rating only on the folder the mark was made on.
  EXPECT_EQ(tree.nodes[test::find_node(tree, "safe/own")].mark, static_cast<uint8_t>(Rating::warning));
  // An inherited mark leaves the mark field empty.
  EXPECT_EQ(tree.nodes[test::find_node(tree, "safe/plain")].mark, kNone8);
  expect_classify_agrees(builtin_, tree, marks);
}

TEST_F(RatingTest, MarkOnTheRoot) {
  ScanTree tree = test::make_tree(node("", node("a", node("b")), node(".git")), dir_ / "r");
  const MarkMap marks = {{key("r"), Rating::critical}};
  rate_tree(builtin_, tree, marks);
  EXPECT_EQ(own(tree, ""), user_mark(Rating::critical));
  EXPECT_EQ(own(tree, "a/b"), inherited_mark(Rating::critical));
  EXPECT_EQ(own(tree, ".git"), from_rule(Rating::critical, kGit));
}

TEST_F(RatingTest, NearestAncestorDecides) {
  // The root is marked Critical, but node_modules, between the root and c, matches a rule.
  ScanTree tree = test::make_tree(node("", node("node_modules", node("c", node("d")))), dir_ / "a");
  MarkMap marks = {{key("a"), Rating::critical}};
  rate_tree(builtin_, tree, marks);
  // The node_modules rule is nearer to c than the root's mark, so c inherits Safe.
  EXPECT_EQ(own(tree, "node_modules/c"), inherited_rule(Rating::safe, kNodeModules));
  // rate_from_ancestors gives, for a path, what its ancestors pass down, here the same as
  // rate_tree found.
  EXPECT_EQ(rate_from_ancestors(builtin_, dir_ / "a/node_modules/c", marks), inherited_rule(Rating::safe, kNodeModules));

  // A mark on c now makes c the nearest ancestor of d.
  marks[key("a/node_modules/c")] = Rating::warning;
  EXPECT_EQ(rate_from_ancestors(builtin_, dir_ / "a/node_modules/c/d", marks), inherited_mark(Rating::warning));
  rate_tree(builtin_, tree, marks);
  EXPECT_EQ(own(tree, "node_modules/c/d"), inherited_mark(Rating::warning));
  expect_classify_agrees(builtin_, tree, marks);
}

TEST_F(RatingTest, LargeTreesAreRatedAsSmallOnes) {
  // Enough folders to be rated on several threads, with rules, marks and inheritance across
  // the top levels (rated first) and the subtrees below them (shared out), and a deep chain.
  ScanNode top = node("");
  // The loop makes 40 × 30 × 30 = 36000 leaf folders, 1200 middle ones and 40 top ones; with the
  // root and the chain of 12 the tree has 37253 nodes.
  for (int p = 0; p < 40; ++p) {
    // Rules appear at each level: p3 is named node_modules, each q4 is .git and each r2 is
    // node_modules.
    ScanNode pd = node(p == 3 ? "node_modules" : "p" + std::to_string(p));
    for (int q = 0; q < 30; ++q) {
      ScanNode qd = node(q == 4 ? ".git" : "q" + std::to_string(q));
      for (int r = 0; r < 30; ++r) qd.children.push_back(node(r == 2 ? "node_modules" : "r" + std::to_string(r)));
      pd.children.push_back(std::move(qd));
    }
    top.children.push_back(std::move(pd));
  }
  ScanNode* chain = &top.children[0];
  // A chain d0…d11 below p0, deeper than the rest of the tree.
  for (int d = 0; d < 12; ++d) chain = &chain->children.emplace_back(node("d" + std::to_string(d)));
  ScanTree tree = test::make_tree(std::move(top), dir_ / "big");
  // Guards the size so the tree stays large enough for the multi-threaded rating.
  ASSERT_GT(tree.size(), 32768u);
  const MarkMap marks = {{key("big/p5"), Rating::critical},
                         {key("big/p6/q7"), Rating::safe},
                         {key("big/p0/d0/d1/d2/d3/d4/d5/d6"), Rating::safe}};
  rate_tree(builtin_, tree, marks);
  // The top-level node_modules passes its rule down two levels.
  EXPECT_EQ(own(tree, "node_modules/q1/r1"), inherited_rule(Rating::safe, kNodeModules));
  EXPECT_EQ(own(tree, "p5/q1/r1"), inherited_mark(Rating::critical));
  EXPECT_EQ(own(tree, "p6/q7/r1"), inherited_mark(Rating::safe));
  // The mark on d6 reaches d8 through the chain.
  EXPECT_EQ(own(tree, "p0/d0/d1/d2/d3/d4/d5/d6/d7/d8"), inherited_mark(Rating::safe));
  expect_classify_agrees(builtin_, tree, marks);
}

TEST_F(RatingTest, ScopeSelfPassesOnWhatTheFolderInherited) {
  // A single rule with scope "self": it rates the folder it matches and passes nothing down.
  RuleSet rules = custom(R"({"id":"selfy","match":{"name":"selfy"},"rating":"critical","scope":"self","reason":"r"})");
  ScanTree tree = test::make_tree(node("", node("selfy", node("inner"))), dir_ / "s");
  MarkMap marks = {{key("s"), Rating::safe}};
  rate_tree(rules, tree, marks);
  EXPECT_EQ(own(tree, "selfy"), from_rule(Rating::critical, 0));
  // inner gets what selfy itself would have inherited, the root's Safe mark, not selfy's Critical
  // rule.
  EXPECT_EQ(own(tree, "selfy/inner"), inherited_mark(Rating::safe));
  expect_classify_agrees(rules, tree, marks);

  rate_tree(rules, tree, {});
  // Without the mark nothing reaches inner, so it gets the default; rate_from_ancestors for the
  // same path then finds no ancestor contribution and returns nullopt.
  EXPECT_EQ(own(tree, "selfy/inner"), kDefault);
  // An ancestor's "self" rule passes nothing down to a path outside the tree either.
  EXPECT_EQ(rate_from_ancestors(rules, dir_ / "s/selfy/inner", {}), std::nullopt);
}

TEST_F(RatingTest, MostSevereCandidateWinsThenTheFirst) {
  const std::string o = dir_ / "o";
  // dup matches n-dup (0) by name and p-dup (1) by path with different case; both matches give
  // Safe. both matches the Critical path rule 2 and the Safe name rule 3. gx matches the Warning
  // glob rule 4, the Safe name rule 5 and the Warning name rule 6.
  RuleSet rules = custom(R"({"id":"n-dup","match":{"name":"dup"},"rating":"safe","scope":"subtree","reason":"r"},
      {"id":"p-dup","match":{"path":")" + o + R"(/DUP"},"rating":"safe","scope":"subtree","reason":"r"},
      {"id":"p-both","match":{"path":")" + o + R"(/both"},"rating":"critical","scope":"subtree","reason":"r"},
      {"id":"n-both","match":{"name":"both"},"rating":"safe","scope":"subtree","reason":"r"},
      {"id":"g","match":{"glob":")" + o + R"(/g*"},"rating":"warning","scope":"subtree","reason":"r"},
      {"id":"n-gx","match":{"name":"gx"},"rating":"safe","scope":"subtree","reason":"r"},
      {"id":"n-gx2","match":{"name":"GX"},"rating":"warning","scope":"subtree","reason":"r"})");
  ScanTree tree = test::make_tree(node("", node("dup"), node("both"), node("gx"), node("gy", node("in"))), o);
  rate_tree(rules, tree, {});
  // Between candidates of equal severity, the path match wins over the name match even though its
  // index is higher.
  EXPECT_EQ(own(tree, "dup"), from_rule(Rating::safe, 1));        // path before name, though its index is higher
  EXPECT_EQ(own(tree, "both"), from_rule(Rating::critical, 2));   // the Critical path rule over the Safe name rule
  // Warning beats Safe, so rule 5 drops out; of the two Warning candidates the name rule 6 wins
  // over glob rule 4.
  EXPECT_EQ(own(tree, "gx"), from_rule(Rating::warning, 6));      // first Warning: name rule 6 before the glob
  EXPECT_EQ(own(tree, "gy"), from_rule(Rating::warning, 4));
  // The glob's "*" does not cross "/", so gy/in is not matched itself and only inherits from gy.
  EXPECT_EQ(own(tree, "gy/in"), inherited_rule(Rating::warning, 4));  // "*" stops at "/"
  expect_classify_agrees(rules, tree, {});
}

TEST_F(RatingTest, ScanInsideASafeCacheInheritsFromOutside) {
  // The scan root lies below the Temp folder a built-in rule rates Safe; that folder is not part
  // of the tree.
  const std::string root = env_.vars["LOCALAPPDATA"] + "/Temp/x";
  ScanTree tree = test::make_tree(node("", node("y", node("z"))), root);
  rate_tree(builtin_, tree, {});
  // rate_tree looks above the scan root, so the root inherits the rule from outside the tree.
  EXPECT_EQ(own(tree, ""), inherited_rule(Rating::safe, kTempWindows));
  EXPECT_EQ(own(tree, "y/z"), inherited_rule(Rating::safe, kTempWindows));
  // Every node inherits Safe, so the root's subtree rating is Safe too.
  EXPECT_EQ(tree.nodes[0].rating, Rating::safe);
}

TEST_F(RatingTest, ClassifyPath) {
  const std::string windows = env_.vars["SYSTEMROOT"];
  // Windows/Temp is marked Safe inside the Critical Windows folder, and a folder "marked" is
  // marked Warning.
  const MarkMap marks = {{windows_path_key(windows + "/Temp"), Rating::safe}, {key("marked"), Rating::warning}};
  EXPECT_EQ(classify_path(builtin_, windows, marks), from_rule(Rating::critical, kWindowsSystem));
  EXPECT_EQ(classify_path(builtin_, windows + "/System32", marks), inherited_rule(Rating::critical, kWindowsSystem));
  // The mark on Temp is nearer than the rule on the Windows folder, so Temp/a inherits Safe.
  EXPECT_EQ(classify_path(builtin_, windows + "/Temp/a", marks), inherited_mark(Rating::safe));
  // The key ignores case and the trailing separator, so "MARKED/" finds the mark made on "marked".
  EXPECT_EQ(classify_path(builtin_, dir_ / "MARKED/", marks), user_mark(Rating::warning));
  EXPECT_EQ(classify_path(builtin_, dir_ / "elsewhere", marks), kDefault);
  // A glob ending in "*" matches a folder whose name starts with the glob's text; the index is the
  // rule's position in the loaded set.
  EXPECT_EQ(classify_path(builtin_, env_.home + "/OneDrive - Work", marks), from_rule(Rating::critical, 37));
  EXPECT_EQ(classify_path(builtin_, env_.home + "/OneDrive/docs", marks), inherited_rule(Rating::critical, 37));

  // Without rules, only marks and the default rate.
  RuleSet none = custom("");
  EXPECT_EQ(classify_path(none, windows, marks), kDefault);
  EXPECT_EQ(classify_path(none, windows + "/Temp/a", marks), inherited_mark(Rating::safe));
}

TEST_F(RatingTest, TreeKeysAreThePathKeysMarksUse) {
  // Every folder is marked under path_key of its full path; each must find its mark.
  ScanTree tree = test::make_tree(node("", node("Plain"), node("MiXeD", node("ÄÖ")), node("\xff\xfe"),
                                       node("a\\b", node("c")), node("ΟΔΟΣ", node("ΣΑ"))),
                                  dir_ / "Keys");
  MarkMap marks;
  for (NodeId id = 0; id < tree.size(); ++id)
    marks[windows_path_key(node_path(tree, id))] = static_cast<Rating>(id % 3);
  rate_tree(builtin_, tree, marks);
  // Every folder must carry its own mark, not an inherited one, so the tree's keys equal
  // windows_path_key of the full path.
  for (NodeId id = 0; id < tree.size(); ++id)
    EXPECT_EQ((FolderRating{tree.nodes[id].own_rating, tree.nodes[id].rating_source}),
              user_mark(static_cast<Rating>(id % 3)))
        << node_path(tree, id);
  expect_classify_agrees(builtin_, tree, marks);
}

TEST_F(RatingTest, RemovedFoldersAreLeftAlone) {
  ScanTree tree = test::make_tree(node("", node("gone", node("below")), node("kept")), dir_ / "t");
  // The node ids are 0 for the root, 1 for gone, 2 for kept and 3 for below, as the checks of kept
  // show.
  remove_subtree(tree, test::find_node(tree, "gone"));
  // Stale Critical values are written into the two removed nodes.
  for (NodeId id : {NodeId{1}, NodeId{3}}) {
    tree.nodes[id].own_rating = Rating::critical;
    tree.nodes[id].rating_source = {RatingSourceKind::rule, 99};
  }
  // rate_tree must leave the removed nodes untouched while rating kept from the root's mark.
  rate_tree(builtin_, tree, {{key("t"), Rating::safe}});
  EXPECT_EQ(tree.nodes[1].rating_source, (RatingSource{RatingSourceKind::rule, 99}));
  EXPECT_EQ(tree.nodes[3].own_rating, Rating::critical);
  EXPECT_EQ(own(tree, "kept"), inherited_mark(Rating::safe));
}

TEST_F(RatingTest, ReasonSentences) {
  struct Case {
    Rating own, subtree;
    RatingSource source;
    std::string text;
  };
  const std::string nm = "JavaScript dependencies. Restored with npm/pnpm/yarn install.";
  // A more severe subtree adds "Contains … items." in front; the default source gives the
  // not-on-the-list sentence, marks give mark sentences, and rule sources use the rule's reason,
  // prefixed for inherited ones.
  const std::vector<Case> cases = {
      {Rating::warning, Rating::warning, {}, "Not on the known list, so think before removing."},
      {Rating::warning, Rating::critical, {}, "Contains critical items. Not on the known list, so think before removing."},
      {Rating::safe, Rating::safe, {RatingSourceKind::userMark, 0}, "You marked this folder."},
      {Rating::safe, Rating::warning, {RatingSourceKind::inheritedMark, 0},
       "Contains warning items. Inside a folder you marked."},
      {Rating::safe, Rating::safe, {RatingSourceKind::rule, kNodeModules}, nm},
      {Rating::safe, Rating::critical, {RatingSourceKind::rule, kNodeModules}, "Contains critical items. " + nm},
      {Rating::safe, Rating::safe, {RatingSourceKind::inheritedRule, kNodeModules}, "Inside a known folder: " + nm},
      {Rating::safe, Rating::safe, {RatingSourceKind::rule, 38}, "Built-in rule"},
      {Rating::safe, Rating::safe, {RatingSourceKind::inheritedRule, 500}, "Inside a known folder: Built-in rule"},
      {Rating::critical, Rating::critical, {RatingSourceKind::rule, kGit},
       "Git history. Unpushed commits and stashes would be lost."},
  };
  // RuleReasons::of supplies the reason texts by rule index; indices 38 and 500 both give the
  // "Built-in rule" text.
  for (const Case& c : cases) EXPECT_EQ(rating_reason(c.own, c.subtree, c.source, RuleReasons::of(builtin_.rules)), c.text);
}

// On Linux names are case-sensitive bytes and "\\" is part of a name: a mark reaches the
// folder it was made on and no other.
TEST(LinuxRating, MarksReachOnlyTheFolderWithExactlyThatPath) {
  // The built-in rules loaded for Linux, with marks keyed by path_key, which keeps case and bytes
  // as they are.
  test::TempDir dir;
  RuleEnv env;
  env.os = RuleOs::linux;
  env.home = dir / "home";
  auto rules = load_rules(builtin_rules_json(), env);
  ASSERT_TRUE(rules.ok());
  // Folders in pairs that differ only in case, in "\\" against "/", or in one byte, plus both
  // spellings of node_modules.
  ScanTree tree = test::make_tree(node("", node("Build", node("out")), node("build", node("out")), node("a\\b"),
                                       node("a", node("b")), node("x\xff"), node("x\xfe"), node("NODE_MODULES"),
                                       node("node_modules")),
                                  dir / "t");
  const MarkMap marks = {{path_key(dir / "t/Build"), Rating::safe},
                         {path_key(dir / "t/a\\b"), Rating::safe},
                         {path_key(dir / "t/x\xff"), Rating::safe}};
  rate_tree(*rules, tree, marks);
  struct Case {
    const char* rel;
    FolderRating rating;
  };
  const Case cases[] = {
      {"Build", user_mark(Rating::safe)},
      {"Build/out", inherited_mark(Rating::safe)},
      {"build", kDefault},
      {"build/out", kDefault},
      {"a\\b", user_mark(Rating::safe)},
      {"a/b", kDefault},
      {"x\xff", user_mark(Rating::safe)},
      {"x\xfe", kDefault},
      // Name rules still compare lower-cased names.
      {"NODE_MODULES", from_rule(Rating::safe, 0)},
      {"node_modules", from_rule(Rating::safe, 0)},
  };
  for (const Case& c : cases) {
    const NodeId id = test::find_node(tree, c.rel);
    ASSERT_NE(id, kNoNode) << c.rel;
    EXPECT_EQ((FolderRating{tree.nodes[id].own_rating, tree.nodes[id].rating_source}), c.rating) << c.rel;
    // classify_path on each folder's full path must agree with rate_tree here as well.
    EXPECT_EQ(classify_path(*rules, node_path(tree, id), marks), c.rating) << c.rel;
  }
  // The mark on "Build" does not reach "build".
  EXPECT_EQ(tree.nodes[test::find_node(tree, "build")].mark, kNone8);
}
