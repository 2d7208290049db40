#include <gtest/gtest.h>

#include <algorithm>

#include "core/delete/tree_delete.h"
#include "core/path_key.h"
#include "core/rules/rule_file.h"
#include "core/text.h"
#include "core/tree/summary.h"
#include "delete_fixture.h"
#include "support/ratings_as_set.h"
#include "support/stopped_scan.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

const DeleteFailure* row_for(const DeleteReport& report, const std::string& path) {
  auto it = std::find_if(report.failures.begin(), report.failures.end(),
                         [&](const DeleteFailure& f) { return f.path == path; });
  return it == report.failures.end() ? nullptr : &*it;
}

// A scanned folder `scan` inside a temporary directory.
struct ScannedFolder {
  test::TempDir dir;
  std::string root = dir / "scan";
  std::string operator/(const std::string& rel) const { return root + "/" + rel; }

  // What the file system allocated to the files at `rels`, together: sizes are counted as
  // allocated, whatever the block size.
  uint64_t allocated(std::initializer_list<std::string> rels) const {
    uint64_t sum = 0;
    for (const std::string& rel : rels) sum += test::allocated_bytes(*this / rel);
    return sum;
  }
};

}  // namespace

TEST(DeleteSafeFolders, NestedIdsDroppedAndGoneIdsReported) {
  ScannedFolder s;
  test::write_file(s / "a/b/file", 1);
  test::write_file(s / "c/file", 1);
  test::write_file(s / "d/file", 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId a = test::node_of(tree, "a"), b = test::node_of(tree, "a/b"), c = test::node_of(tree, "c");
  remove_subtree(tree, c);
  reaggregate(tree);
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, {b, a, 999, c}, del.context(), test::RatingsAsSet());
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].path, "#999");
  EXPECT_EQ(report.failures[1].path, "#" + std::to_string(c));
  for (const auto& f : report.failures) {
    EXPECT_EQ(f.reason, FailureReason::notFound);
    EXPECT_EQ(f.message, "No longer in the scan.");
  }
  EXPECT_EQ(report.folders_deleted, 2u);
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_FALSE(test::path_exists(s / "a"));
  EXPECT_TRUE(test::path_exists(s / "c/file"));  // removed from the tree only
  EXPECT_TRUE(tree.nodes[a].removed);
  EXPECT_TRUE(tree.nodes[b].removed);
  EXPECT_EQ(tree.nodes[0].total_bytes, s.allocated({"d/file"}));  // d alone
}

TEST(DeleteSafeFolders, AFolderAlreadyGoneLeavesTheTreeAndStaysInTheReport) {
  ScannedFolder s;
  test::write_file(s / "gone/inner/x", 1);
  test::write_file(s / "stays/y", 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId gone = test::node_of(tree, "gone"), inner = test::node_of(tree, "gone/inner");
  std::filesystem::remove_all(s / "gone");
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, {gone}, del.context(), test::RatingsAsSet());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, s / "gone");
  EXPECT_EQ(report.failures[0].reason, FailureReason::notFound);
  EXPECT_EQ(report.bytes_freed, 0u);
  EXPECT_TRUE(tree.nodes[gone].removed);
  EXPECT_TRUE(tree.nodes[inner].removed);
  EXPECT_EQ(tree.nodes[0].total_bytes, s.allocated({"stays/y"}));  // stays alone
  EXPECT_EQ(tree.nodes[0].total_files, 1u);
}

TEST(DeleteSafeFolders, RefusalsTouchNothing) {
  ScannedFolder s;
  test::write_file(s / "mixed/file", 1);
  test::write_file(s / "mixed/warn/file", 1);
  test::write_file(s / "became-file/file", 1);
  test::write_file(s / "became-link/file", 1);
  test::write_file(s / "via-link/inner/file", 1);
  test::write_file(s.dir / "elsewhere/inner/file", 1);
  ScanTree tree = test::scan_folder(s.root);
  test::rate(tree, "mixed/warn", Rating::warning);
  const std::vector<NodeId> ids = {test::node_of(tree, "mixed"), test::node_of(tree, "became-file"),
                                   test::node_of(tree, "became-link"), test::node_of(tree, "via-link/inner")};
  // The folder is kept aside, so the file cannot take over its identity.
  std::filesystem::rename(s / "became-file", s.dir / "was-a-folder");
  test::write_file(s / "became-file", 1);
  std::filesystem::rename(s / "became-link", s.dir / "moved-away");
  test::make_symlink(s.dir / "moved-away", s / "became-link");
  std::filesystem::rename(s / "via-link", s.dir / "via-link-real");
  test::make_symlink(s.dir / "elsewhere", s / "via-link");
  const uint64_t total_before = tree.nodes[0].total_bytes;
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, ids, del.context(), test::RatingsAsSet());
  ASSERT_EQ(report.failures.size(), 4u);
  const std::pair<FailureReason, std::string> want[] = {
      {FailureReason::notAllowed, "Only folders rated Safe (including everything inside) can be deleted as a whole."},
      {FailureReason::changedSinceShown, "The folder changed since the scan."},
      {FailureReason::changedSinceShown, "It is now a link; links are never followed."},
      {FailureReason::changedSinceShown, "A folder on the way to it was replaced by a link."},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(report.failures[i].path, node_path(tree, ids[i]));
    EXPECT_EQ(report.failures[i].reason, want[i].first) << i;
    EXPECT_EQ(report.failures[i].message, want[i].second) << i;
  }
  EXPECT_EQ(report.files_deleted + report.folders_deleted, 0u);
  EXPECT_TRUE(test::path_exists(s / "mixed/file"));
  EXPECT_TRUE(test::path_exists(s.dir / "moved-away/file"));
  EXPECT_TRUE(test::path_exists(s.dir / "elsewhere/inner/file"));
  EXPECT_EQ(tree.nodes[0].total_bytes, total_before);
}

TEST(DeleteSafeFolders, ASafeFolderInsideARefusedChosenFolderIsTriedOnItsOwn) {
  ScannedFolder s;
  test::write_file(s / "w/own", 1);
  test::write_file(s / "w/c/file", 1);
  ScanTree tree = test::scan_folder(s.root);
  test::rate(tree, "w", Rating::warning);
  const NodeId w = test::node_of(tree, "w"), c = test::node_of(tree, "w/c");
  ASSERT_EQ(tree.nodes[c].rating, Rating::safe);
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, {w, c}, del.context(), test::RatingsAsSet());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, s / "w");
  EXPECT_EQ(report.failures[0].reason, FailureReason::notAllowed);
  EXPECT_FALSE(test::path_exists(s / "w/c"));
  EXPECT_TRUE(test::path_exists(s / "w/own"));
  EXPECT_TRUE(tree.nodes[c].removed);
}

TEST(DeleteSafeFolders, AChosenFolderMovedSinceTheScanIsDeletedWithItsChosenParentOrNamed) {
  // a and a/b are chosen; b moves after the scan. Moved out of a, it is neither deleted from
  // the place it went to nor left out of the report; renamed within a, it goes with a, and is
  // no failure even where a is kept.
  struct Case {
    const char* what;
    std::string b_now;     // where b is at the delete
    bool a_kept;           // a holds a read-only file
    bool b_named;          // a row names a/b
  };
  const Case cases[] = {
      {"moved out, a deleted", "c/b", false, true},
      {"moved out, a kept", "c/b", true, true},
      {"renamed within a, a deleted", "a/x/b", false, false},
      {"renamed within a, a kept", "a/x/b", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScannedFolder s;
    test::write_file(s / "a/b/file", 1);
    test::write_file(s / "a/own", 1);
    test::make_dirs(s / "c");
    if (c.a_kept) test::make_read_only(s / "a/own");
    ScanTree tree = test::scan_folder(s.root);
    const NodeId a = test::node_of(tree, "a"), b = test::node_of(tree, "a/b");
    test::make_dirs(std::filesystem::path(s / c.b_now).parent_path());
    std::filesystem::rename(s / "a/b", s / c.b_now);
    test::Deleting del;

    DeleteReport report = delete_safe_folders(tree, {a, b}, del.context(), test::RatingsAsSet());
    const DeleteFailure* b_row = row_for(report, s / "a/b");
    const size_t a_rows = c.a_kept ? 2 : 0;  // the read-only file, and a kept
    EXPECT_EQ(report.failures.size(), a_rows + (c.b_named ? 1 : 0));
    EXPECT_EQ(test::path_exists(s / "a/own"), c.a_kept);
    if (c.b_named) {
      EXPECT_TRUE(b_row && b_row->reason == FailureReason::notFound);
      EXPECT_TRUE(test::path_exists(s / "c/b/file"));
    } else {
      EXPECT_EQ(b_row, nullptr);
      EXPECT_FALSE(test::path_exists(s / "a/x"));
      EXPECT_TRUE(tree.nodes[b].removed);  // gone from disk, so from the tree
    }
    EXPECT_EQ(tree.nodes[a].removed, !c.a_kept);
  }
}

TEST(DeleteSafeFolders, KeptFoldersReportThemselvesAndKeepLoweredSizes) {
  ScannedFolder s;
  test::write_file(s / "k/one", 1);
  test::write_file(s / "k/big", 5000);
  test::write_file(s / "k/ro", 1);
  test::make_read_only(s / "k/ro");
  test::write_file(s / "k/known/ro", 1);
  test::make_read_only(s / "k/known/ro");
  test::write_file(s / "k/known/x", 1);
  test::write_file(s / "k/gone/x", 1);
  test::write_file(s / "other/x", 1);
  ScanTree tree = test::scan_folder(s.root);
  const auto summary_before = tree_summary(tree, RuleReasons{});
  // Created since the scan: deleted with k, counted in the report, kept silently when it fails.
  test::write_file(s / "k/new/x", 1);
  test::write_file(s / "k/new-ro/ro", 1);
  test::make_read_only(s / "k/new-ro/ro");
  const uint64_t known_freed = s.allocated({"k/one", "k/big", "k/known/x", "k/gone/x"});
  const uint64_t new_freed = s.allocated({"k/new/x"});
  const NodeId k = test::node_of(tree, "k"), known = test::node_of(tree, "k/known"), gone = test::node_of(tree, "k/gone");
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, {k}, del.context(), test::RatingsAsSet());
  const std::string kept = "Some items inside were left in place, so the folder was kept.";
  ASSERT_EQ(report.failures.size(), 5u);
  for (const char* ro : {"k/ro", "k/known/ro", "k/new-ro/ro"}) {
    ASSERT_NE(row_for(report, s / ro), nullptr) << ro;
    EXPECT_EQ(row_for(report, s / ro)->reason, FailureReason::readOnly);
  }
  for (const std::string& folder : {s / "k", s / "k/known"}) {
    ASSERT_NE(row_for(report, folder), nullptr) << folder;
    EXPECT_EQ(row_for(report, folder)->message, kept);
  }
  EXPECT_EQ(row_for(report, s / "k/new-ro"), nullptr);
  EXPECT_EQ(report.failures.back().path, s / "k");  // an outer folder ends after its inner ones

  EXPECT_EQ(report.files_deleted, 5u);  // one, big, known/x, gone/x, new/x
  EXPECT_EQ(report.bytes_freed, known_freed + new_freed);
  EXPECT_EQ(report.folders_deleted, 2u);  // gone, new
  EXPECT_FALSE(test::path_exists(s / "k/new"));
  EXPECT_TRUE(test::path_exists(s / "k/new-ro/ro"));

  EXPECT_FALSE(tree.nodes[k].removed);
  EXPECT_EQ(tree.nodes[k].own_bytes, s.allocated({"k/ro"}));
  EXPECT_EQ(tree.nodes[k].own_files, 1u);
  EXPECT_EQ(tree.nodes[known].own_files, 1u);
  EXPECT_TRUE(tree.nodes[gone].removed);
  const auto summary_after = tree_summary(tree, RuleReasons{});
  // What the scan knew shrank by what was freed in folders it knew (new/x was never counted).
  EXPECT_EQ(summary_after.totalBytes, summary_before.totalBytes - known_freed);
  EXPECT_EQ(summary_after.totalFiles, summary_before.totalFiles - 4);
}

// A stopped delete names every chosen folder it did not finish, as kept: those it never
// reached (one inside another chosen folder too), and the one it was in.
TEST(DeleteSafeFolders, AStopAfterTheFirstOfThreeFoldersNamesTheTwoNotReached) {
  ScannedFolder s;
  for (int i = 0; i < 200; ++i) test::write_file(s / ("a/f" + std::to_string(i)), 1);
  test::write_file(s / "b/x", 1);
  test::write_file(s / "b/inner/x", 1);
  test::write_file(s / "c/x", 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId a = test::node_of(tree, "a"), b = test::node_of(tree, "b"), c = test::node_of(tree, "c");
  const NodeId inner = test::node_of(tree, "b/inner");
  test::Deleting del;
  // The 200th file is a's last: the flag is seen before the next chosen folder.
  del.on_progress = [&](const DeleteProgress&) { del.cancel = true; };

  DeleteReport report = delete_safe_folders(tree, {a, inner, b, c}, del.context(), test::RatingsAsSet());
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(test::path_exists(s / "a"));
  EXPECT_TRUE(tree.nodes[a].removed);
  ASSERT_EQ(report.failures.size(), 3u);
  const std::string not_reached[] = {s / "b", s / "c", s / "b/inner"};  // outer folders first
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(report.failures[i].path, not_reached[i]);
    EXPECT_EQ(report.failures[i].kept, KeptReason::notReached);
    EXPECT_EQ(report.failures[i].reason, FailureReason::cancelled);
    EXPECT_EQ(report.failures[i].message, kNotReachedMessage);
  }
  EXPECT_TRUE(test::path_exists(s / "b/x"));
  EXPECT_TRUE(test::path_exists(s / "b/inner/x"));
  EXPECT_TRUE(test::path_exists(s / "c/x"));
  EXPECT_FALSE(tree.nodes[b].removed || tree.nodes[c].removed);
  EXPECT_EQ(tree.nodes[0].total_bytes, s.allocated({"b/x", "b/inner/x", "c/x"}));
}

TEST(DeleteSafeFolders, AStopInsideAFolderKeepsItNamedWithWhatWasFreedTakenOff) {
  ScannedFolder s;
  for (int i = 0; i < 300; ++i) test::write_file(s / ("a/f" + std::to_string(i)), 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId a = test::node_of(tree, "a");
  test::Deleting del;
  del.on_progress = [&](const DeleteProgress&) { del.cancel = true; };

  DeleteReport report = delete_safe_folders(tree, {a}, del.context(), test::RatingsAsSet());
  EXPECT_TRUE(report.cancelled);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, s / "a");
  EXPECT_EQ(report.failures[0].kept, KeptReason::partlyDeleted);
  EXPECT_EQ(report.failures[0].message, kPartlyDeletedMessage);
  EXPECT_EQ(test::entry_count(s / "a"), 100u);
  EXPECT_FALSE(tree.nodes[a].removed);
  EXPECT_EQ(tree.nodes[a].own_files, 100u);
  uint64_t left = 0;  // the files still there, as the file system allocated them
  for (const auto& e : std::filesystem::directory_iterator(s / "a")) left += test::allocated_bytes(e.path());
  EXPECT_EQ(tree.nodes[0].total_bytes, left);
}

// Stopped inside a chosen folder inside another chosen one: both are named as partly deleted.
TEST(DeleteSafeFolders, AStopInsideAChosenFolderNamesTheChosenFolderItWasIn) {
  ScannedFolder s;
  for (int i = 0; i < 300; ++i) test::write_file(s / ("a/inner/f" + std::to_string(i)), 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId a = test::node_of(tree, "a"), inner = test::node_of(tree, "a/inner");
  test::Deleting del;
  del.on_progress = [&](const DeleteProgress&) { del.cancel = true; };

  DeleteReport report = delete_safe_folders(tree, {a, inner}, del.context(), test::RatingsAsSet());
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(test::entry_count(s / "a/inner"), 100u);  // stopped at the 200th file
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].path, s / "a");
  EXPECT_EQ(report.failures[0].kept, KeptReason::partlyDeleted);
  EXPECT_EQ(report.failures[1].path, s / "a/inner");
  EXPECT_EQ(report.failures[1].kept, KeptReason::partlyDeleted);
}

TEST(DeleteSafeFolders, AFolderTheScanDidNotListIsNeitherEnteredNorDeleted) {
  // As the walk marks a folder it did not list (a mount point it did not enter, a folder it
  // could not read, one it reached after a stop): whatever is inside now was never shown, even
  // when it can be read now.
  struct Kind {
    ScanIssue issue;
    std::string_view message;
    KeptReason kept;
  };
  const Kind kinds[] = {{ScanIssue::otherVolume, kOtherVolumeMessage, KeptReason::otherVolume},
                        {ScanIssue::notListed, kNotListedMessage, KeptReason::notListed},
                        {ScanIssue::permissionDenied, kNotReadMessage, KeptReason::notReadable},
                        {ScanIssue::other, kNotReadMessage, KeptReason::notReadable}};
  struct Case {
    const char* what;
    std::string chosen;
    std::string now_at;  // where the folder not listed is at the delete
    size_t rows;         // the folder's own row, and its parent's when the parent was chosen
  };
  const Case cases[] = {{"chosen itself", "p/mnt", "p/mnt", 1},
                        {"met inside a chosen folder", "p", "p/mnt", 2},
                        {"renamed within a chosen folder", "p", "p/renamed", 2}};
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::string(k.message));
      ScannedFolder s;
      test::write_file(s / "p/mnt/under.txt", 1);
      test::write_file(s / "p/beside.txt", 1);
      ScanTree tree = test::scan_folder(s.root);
      const NodeId mnt = test::node_of(tree, "p/mnt"), p = test::node_of(tree, "p");
      tree.nodes[mnt].issue = static_cast<uint8_t>(k.issue);
      if (c.now_at != "p/mnt") std::filesystem::rename(s / "p/mnt", s / c.now_at);
      test::Deleting del;

      DeleteReport report =
          delete_safe_folders(tree, {test::node_of(tree, c.chosen)}, del.context(), test::RatingsAsSet());
      EXPECT_TRUE(test::path_exists(s / c.now_at + "/under.txt"));
      ASSERT_EQ(report.failures.size(), c.rows);
      EXPECT_EQ(report.failures[0].path, s / c.now_at);
      EXPECT_EQ(report.failures[0].reason, FailureReason::guarded);
      EXPECT_EQ(report.failures[0].message, k.message);
      EXPECT_EQ(report.failures[0].kept, k.kept);  // kept on purpose, not a failure
      EXPECT_FALSE(tree.nodes[mnt].removed);
      if (c.rows == 2) {
        EXPECT_FALSE(test::path_exists(s / "p/beside.txt"));
        EXPECT_EQ(report.failures[1].path, s / "p");
        EXPECT_EQ(report.failures[1].message, kFolderKeptMessage);
        EXPECT_EQ(report.failures[1].kept, KeptReason::none);  // it holds what was kept
        EXPECT_FALSE(tree.nodes[p].removed);
      }
    }
  }
}

// A scan stopped while it listed a folder: its subfolders came back empty, so a Safe rating of
// the folder says nothing of them. Deleting it keeps each of them, with what is inside.
TEST(DeleteSafeFolders, AStoppedScanDeletesNothingItDidNotList) {
  ScannedFolder s;
  test::write_file(s / "own.txt", 1);
  test::write_file(s / "dep/.git/HEAD", 1);
  test::write_file(s / "dep/index.js", 1);
  auto scanned = test::scan_stopped_after_root(s.root);
  ASSERT_TRUE(scanned);
  ScanTree tree = std::move(*scanned);
  for (TreeNode& n : tree.nodes) n.own_rating = Rating::safe;
  reaggregate(tree);
  ASSERT_EQ(tree.nodes[0].rating, Rating::safe);
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, {0}, del.context(), test::RatingsAsSet());
  EXPECT_FALSE(test::path_exists(s / "own.txt"));
  EXPECT_TRUE(test::path_exists(s / "dep/.git/HEAD"));
  EXPECT_TRUE(test::path_exists(s / "dep/index.js"));
  const DeleteFailure* dep = row_for(report, s / "dep");
  ASSERT_NE(dep, nullptr);
  EXPECT_EQ(dep->reason, FailureReason::guarded);
  EXPECT_EQ(dep->message, kNotListedMessage);
  EXPECT_EQ(dep->kept, KeptReason::notListed);
  const DeleteFailure* root = row_for(report, s.root);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->message, kFolderKeptMessage);
  EXPECT_EQ(report.failures.size(), 2u);
  EXPECT_FALSE(tree.nodes[test::node_of(tree, "dep")].removed);
}

// The chosen folder moved away while a folder inside it is emptied: the delete stops there, and
// the rows name the chosen folder as well as the folder it was in.
TEST(DeleteSafeFolders, AChosenFolderMovedAwayWhileItIsDeletedIsNamed) {
  ScannedFolder s;
  for (int i = 0; i < 300; ++i) test::write_file(s / ("cache/d1/f" + std::to_string(i)), 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId cache = test::node_of(tree, "cache");
  test::Deleting del;
  del.on_progress = [&](const DeleteProgress&) { std::filesystem::rename(s / "cache", s.dir / "cache-moved"); };

  DeleteReport report = delete_safe_folders(tree, {cache}, del.context(), test::RatingsAsSet());
  EXPECT_EQ(report.files_deleted, 200u);
  EXPECT_EQ(test::entry_count(s.dir / "cache-moved/d1"), 100u);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].path, s / "cache/d1");
  EXPECT_EQ(report.failures[1].path, s / "cache");
  for (const DeleteFailure& row : report.failures) {
    EXPECT_EQ(row.reason, FailureReason::changedSinceShown);
    EXPECT_EQ(row.message, "It was moved while it was being deleted.");
  }
  EXPECT_FALSE(tree.nodes[cache].removed);
}

TEST(DeleteSafeFolders, WhollySafeScannedFolderGoesWithItsWholeTree) {
  ScannedFolder s;
  test::write_file(s / "a/b/file", 1);
  test::write_file(s / "top", 1);
  ScanTree tree = test::scan_folder(s.root);
  test::Deleting del;

  del.locations.add_account(path_key(s.root));
  DeleteReport refused = delete_safe_folders(tree, {0}, del.context(), test::RatingsAsSet());
  ASSERT_EQ(refused.failures.size(), 1u);
  EXPECT_EQ(refused.failures[0].message, "Protected system or account location.");
  EXPECT_TRUE(test::path_exists(s / "top"));

  del.locations = test::test_locations();
  DeleteReport report = delete_safe_folders(tree, {0}, del.context(), test::RatingsAsSet());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_FALSE(test::path_exists(s.root));
  for (const TreeNode& n : tree.nodes) EXPECT_TRUE(n.removed);
  EXPECT_EQ(report.folders_deleted, 3u);
}

TEST(DeleteSafeFolders, TreeThousandsOfLevelsDeep) {
  ScannedFolder s;
  constexpr NodeId kDepth = 3000;
  // Built on disk and in the tree level by level; the paths outgrow PATH_MAX on the way.
  ScanTree tree;
  tree.root = s.root;
  test::make_dirs(s.root);
  {
    auto fd = platform::open_dir(s.root);
    ASSERT_TRUE(fd.ok());
    platform::Fd dir = std::move(fd).value();
    for (NodeId id = 0; id <= kDepth; ++id) {
      auto folder = platform::metadata_of(dir);
      ASSERT_TRUE(folder.ok());
      if (id == 0) tree.root_identity = FileIdentity{folder->device, folder->inode};
      TreeNode& n = tree.nodes.emplace_back();
      n.inode = folder->inode;
      n.parent = id == 0 ? kNoNode : id - 1;
      n.first_child = id + 1;
      n.child_count = id < kDepth ? 1 : 0;
      n.own_rating = Rating::safe;
      if (id > 0) {
        n.name_offset = tree.names.size();
        n.name_len = 1;
        tree.names += "d";
      }
      if (id < kDepth) {
        ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0);
        auto next = platform::open_dir_at(dir, "d");
        ASSERT_TRUE(next.ok());
        dir = std::move(next).value();
      }
    }
  }
  reaggregate(tree);
  test::Deleting del;

  DeleteReport report = delete_safe_folders(tree, {1}, del.context(), test::RatingsAsSet());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.folders_deleted, kDepth);
  EXPECT_FALSE(test::path_exists(s / "d"));
  EXPECT_FALSE(tree.nodes[0].removed);
  EXPECT_TRUE(tree.nodes[kDepth].removed);
}

TEST(DeleteFileInFolder, ChecksNameFolderAndConfirmationFirst) {
  ScannedFolder s;
  test::write_file(s / "c/file.txt", 1);
  test::write_file(s / "c/crit/x", 1);
  test::write_file(s / "gone/x", 1);
  ScanTree tree = test::scan_folder(s.root);
  test::rate(tree, "c/crit", Rating::critical);
  const NodeId c = test::node_of(tree, "c"), gone = test::node_of(tree, "gone");
  remove_subtree(tree, gone);
  const auto locations = test::test_locations();

  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
    auto r = delete_file_in_folder(tree, c, name, name, locations, test::RatingsAsSet());
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), DeleteFileError::InvalidName);
  }
  for (NodeId id : {gone, tree.size()}) {
    auto r = delete_file_in_folder(tree, id, "x", std::nullopt, locations, test::RatingsAsSet());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(error_text(r.error()), "this folder is no longer in the scan");
  }
  for (const std::optional<std::string>& confirm : {std::optional<std::string>(), std::optional<std::string>("FILE.txt")}) {
    auto r = delete_file_in_folder(tree, c, "file.txt", confirm, locations, test::RatingsAsSet());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(error_text(r.error()), "type the file name exactly to confirm deleting from a Critical folder");
  }
  EXPECT_TRUE(test::path_exists(s / "c/file.txt"));

  auto folder = delete_file_in_folder(tree, c, "crit", "crit", locations, test::RatingsAsSet());
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(folder->failures.size(), 1u);
  EXPECT_EQ(folder->failures[0].reason, FailureReason::notAllowed);
  EXPECT_EQ(folder->failures[0].message, "Only files can be deleted here, not folders.");
  EXPECT_TRUE(test::path_exists(s / "c/crit/x"));

  auto confirmed = delete_file_in_folder(tree, c, "file.txt", "file.txt", locations, test::RatingsAsSet());
  ASSERT_TRUE(confirmed.ok());
  EXPECT_TRUE(confirmed->failures.empty());
  EXPECT_FALSE(test::path_exists(s / "c/file.txt"));
}

TEST(DeleteFileInFolder, LowersTheFolderAndEveryAncestor) {
  ScannedFolder s;
  test::write_file(s / "a/b/one", 1);
  test::write_file(s / "a/b/keep", 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId a = test::node_of(tree, "a"), b = test::node_of(tree, "a/b");
  const auto locations = test::test_locations();
  const uint64_t one = s.allocated({"a/b/one"}), keep = s.allocated({"a/b/keep"});

  auto r = delete_file_in_folder(tree, b, "one", std::nullopt, locations, test::RatingsAsSet());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->bytes_freed, one);
  EXPECT_EQ(tree.nodes[b].own_bytes, keep);
  EXPECT_EQ(tree.nodes[b].own_files, 1u);
  EXPECT_EQ(tree.nodes[a].total_bytes, keep);
  EXPECT_EQ(tree.nodes[0].total_bytes, keep);
  EXPECT_EQ(tree.nodes[0].total_files, 1u);

  auto missing = delete_file_in_folder(tree, b, "one", std::nullopt, locations, test::RatingsAsSet());
  ASSERT_TRUE(missing.ok());
  ASSERT_EQ(missing->failures.size(), 1u);
  EXPECT_EQ(missing->failures[0].reason, FailureReason::notFound);
  EXPECT_EQ(tree.nodes[b].own_bytes, keep);
}

TEST(DeleteFileInFolder, TheShownNameReachesTheEntryWithThoseRealBytesOnly) {
  // Each folder holds the listed names; the request is the text the list showed.
  const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD as UTF-8
  struct Case {
    std::vector<std::string> names;
    std::string request;
    std::optional<std::string> deleted;  // nothing: refused, every name kept
  };
  const std::vector<Case> cases = {
      {{"caf\xe9.txt"}, "caf" + kReplacement + ".txt", "caf\xe9.txt"},
      {{"caf" + kReplacement + ".txt"}, "caf" + kReplacement + ".txt", "caf" + kReplacement + ".txt"},
      {{"caf\xe9.txt", "cafe.txt"}, "cafe.txt", "cafe.txt"},
      {{"a\\b", "a"}, "a\\b", "a\\b"},
      {{"caf\xe9.txt", "caf" + kReplacement + ".txt"}, "caf" + kReplacement + ".txt", std::nullopt},
      {{"caf\xe9.txt", "caf\xe8.txt"}, "caf" + kReplacement + ".txt", std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ScannedFolder s;
    for (const std::string& name : c.names) test::write_file(s / ("f/" + name), 1);
    ScanTree tree = test::scan_folder(s.root);
    const NodeId f = test::node_of(tree, "f");

    auto r = delete_file_in_folder(tree, f, c.request, std::nullopt, test::test_locations(), test::RatingsAsSet());
    ASSERT_TRUE(r.ok()) << i;
    for (const std::string& name : c.names)
      EXPECT_EQ(test::path_exists(s / ("f/" + name)), name != c.deleted) << i << " " << lossy_text(name);
    if (c.deleted) {
      EXPECT_TRUE(r->failures.empty()) << i;
      EXPECT_EQ(r->files_deleted, 1u) << i;
      EXPECT_EQ(tree.nodes[f].own_files, c.names.size() - 1) << i;
    } else {
      ASSERT_EQ(r->failures.size(), 1u) << i;
      EXPECT_EQ(r->failures[0].reason, FailureReason::notAllowed) << i;
      EXPECT_EQ(r->failures[0].message, kSameShownNameMessage) << i;
      EXPECT_EQ(r->failures[0].path, s / ("f/" + c.request)) << i;
      EXPECT_EQ(tree.nodes[f].own_files, c.names.size()) << i;
    }
  }
}

TEST(DeleteFileInFolder, AFolderOnAnotherVolumeIsRefused) {
  // The scan did not enter it, so none of its files were ever shown.
  ScannedFolder s;
  test::write_file(s / "mnt/file.txt", 1);
  ScanTree tree = test::scan_folder(s.root);
  const NodeId mnt = test::node_of(tree, "mnt");
  tree.nodes[mnt].issue = static_cast<uint8_t>(ScanIssue::otherVolume);

  auto r = delete_file_in_folder(tree, mnt, "file.txt", std::nullopt, test::test_locations(), test::RatingsAsSet());
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->failures.size(), 1u);
  EXPECT_EQ(r->failures[0].reason, FailureReason::guarded);
  EXPECT_EQ(r->failures[0].message, kOtherVolumeMessage);
  EXPECT_TRUE(test::path_exists(s / "mnt/file.txt"));
}

namespace {
// The built-in rules, for a profile the tests never touch, with no marks.
MarksRater builtin_rater() {
  RuleEnv env;
  env.home = "/home/tester";
  auto rules = load_rules(builtin_rules_json(), env);
  if (!rules) throw std::runtime_error("the built-in rules do not load");
  static const RuleSet kRules = std::move(*rules);
  return MarksRater(kRules, {});
}
}  // namespace

// A folder is rated by the most severe folder inside it, so a folder the scan did not list adds
// nothing to its parents' ratings: proj (README, vendor/lib/.git/HEAD) is Critical after a full
// scan, but Warning after a scan stopped once proj was listed. A file in a folder that is, or
// holds, what the scan did not count needs its name typed all the same.
TEST(DeleteFileInFolder, AFolderThatIsOrHoldsAFolderNotListedAsksForTheName) {
  ScannedFolder s;
  test::write_file(s / "README", 1);
  test::write_file(s / "vendor/notes.txt", 1);
  test::write_file(s / "vendor/lib/.git/HEAD", 1);
  const MarksRater rater = builtin_rater();
  const auto locations = test::test_locations();
  {
    ScanTree full = test::scan_folder(s.root);
    rater.rate(full);
    ASSERT_EQ(full.nodes[0].rating, Rating::critical);
  }
  auto scanned = test::scan_stopped_after_root(s.root);
  ASSERT_TRUE(scanned);
  ScanTree tree = std::move(*scanned);
  rater.rate(tree);
  const NodeId vendor = test::node_of(tree, "vendor");
  ASSERT_EQ(tree.nodes[vendor].scan_issue(), ScanIssue::notListed);
  ASSERT_EQ(tree.nodes[0].rating, Rating::warning);

  for (const auto& [folder, name] : {std::pair<NodeId, std::string>{0, "README"}, {vendor, "notes.txt"}}) {
    auto refused = delete_file_in_folder(tree, folder, name, std::nullopt, locations, rater);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error(), DeleteFileError::ConfirmationRequired) << name;
    EXPECT_TRUE(test::path_exists(s / (folder == 0 ? name : "vendor/" + name))) << name;
  }
  auto typed = delete_file_in_folder(tree, 0, "README", "README", locations, rater);
  ASSERT_TRUE(typed.ok());
  EXPECT_EQ(typed->files_deleted, 1u);
  EXPECT_FALSE(test::path_exists(s / "README"));
}

// The same for a folder the scan could not read, readable now, and every folder above it. A
// folder left as another volume was left out on purpose (its place holds another file system),
// so the folder holding it asks for no name; a file in it is refused as before.
TEST(DeleteFileInFolder, AFolderThatIsOrHoldsAnUnreadFolderAsksForTheName) {
  ScannedFolder s;
  for (const char* file : {"a/file", "a/unread/file", "b/file", "b/mnt/file"}) test::write_file(s / file, 1);
  ScanTree tree = test::scan_folder(s.root);
  tree.nodes[test::node_of(tree, "a/unread")].issue = static_cast<uint8_t>(ScanIssue::permissionDenied);
  tree.nodes[test::node_of(tree, "b/mnt")].issue = static_cast<uint8_t>(ScanIssue::otherVolume);
  const MarksRater rater = builtin_rater();
  const auto locations = test::test_locations();

  const struct {
    std::string folder;
    bool asks;
  } cases[] = {{"a/unread", true}, {"a", true}, {"b", false}};
  for (const auto& c : cases) {
    auto r = delete_file_in_folder(tree, test::node_of(tree, c.folder), "file", std::nullopt, locations, rater);
    EXPECT_EQ(!r.ok() && r.error() == DeleteFileError::ConfirmationRequired, c.asks) << c.folder;
    EXPECT_EQ(test::path_exists(s / (c.folder + "/file")), c.asks) << c.folder;
  }
}
