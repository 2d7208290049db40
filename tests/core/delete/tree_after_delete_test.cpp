// After any delete the tree holds what a fresh scan of the same folder holds, and every
// folder's file list adds up to its own bytes: a file with several names stays charged to its
// first remaining name in the scan's order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>

#include "core/delete/checks.h"
#include "core/delete/tree_delete.h"
#include "core/scan/file_list.h"
#include "core/scan/walk.h"
#include "core/tree/linked_charges.h"
#include "delete_fixture.h"
#include "support/ratings_as_set.h"
#include "support/private_mounts.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

// A real scan with every folder rated Safe, so that any of them may be deleted.
ScanTree scan_safe(const std::string& root) {
  ScanControl control;
  auto tree = run_scan(root, control, std::chrono::hours(1), {});
  if (!tree) throw std::runtime_error(tree.error().text());
  for (TreeNode& n : tree->nodes) n.own_rating = Rating::safe;
  reaggregate(*tree);
  return std::move(tree).value();
}

uint64_t listed_bytes(const ScanTree& tree, NodeId id) {
  auto files = list_folder_files(node_path(tree, id), linked_names_in(tree, id));
  EXPECT_TRUE(files.ok()) << node_path(tree, id);
  uint64_t sum = 0;
  if (files)
    for (const FileEntry& f : *files) sum += f.bytes;
  return sum;
}

// Every live folder has the sizes that a fresh scan gives the same path, no folder is missing
// from either, and each folder's file list adds up to its own bytes.
void expect_as_rescanned(const ScanTree& tree, const std::string& step) {
  SCOPED_TRACE(step);
  const ScanTree fresh = scan_safe(tree.root);
  std::map<std::string, NodeId> by_path;
  for (NodeId id = 0; id < fresh.size(); ++id) by_path[node_path(fresh, id)] = id;
  size_t live = 0;
  for (NodeId id = 0; id < tree.size(); ++id) {
    if (tree.nodes[id].removed) continue;
    ++live;
    const std::string path = node_path(tree, id);
    auto it = by_path.find(path);
    if (it == by_path.end()) {
      ADD_FAILURE() << path << " is not in a fresh scan";
      continue;
    }
    const TreeNode &kept = tree.nodes[id], &scanned = fresh.nodes[it->second];
    EXPECT_EQ(kept.own_bytes, scanned.own_bytes) << path;
    EXPECT_EQ(kept.own_files, scanned.own_files) << path;
    EXPECT_EQ(kept.total_bytes, scanned.total_bytes) << path;
    EXPECT_EQ(kept.total_files, scanned.total_files) << path;
    EXPECT_EQ(kept.by_rating.safe, scanned.by_rating.safe) << path;
    EXPECT_EQ(listed_bytes(tree, id), kept.own_bytes) << path;
  }
  EXPECT_EQ(live, fresh.size());
}

struct Step {
  std::string what;
  std::function<void(ScanTree&, const std::string& root)> run;
};

Step safe(const std::string& folder) {
  return {"delete_safe " + folder, [folder](ScanTree& tree, const std::string&) {
            test::Deleting del;
            delete_safe_folders(tree, {test::node_of(tree, folder)}, del.context(), test::RatingsAsSet());
          }};
}

Step file(const std::string& folder, const std::string& name) {
  return {"delete_file " + folder + "/" + name, [folder, name](ScanTree& tree, const std::string&) {
            auto report = delete_file_in_folder(tree, test::node_of(tree, folder), name, std::nullopt,
                                                test::test_locations(), test::RatingsAsSet());
            ASSERT_TRUE(report.ok());
            EXPECT_TRUE(report->failures.empty()) << report->failures[0].message;
          }};
}

Step read_only(const std::string& rel) {
  return {"read-only " + rel, [rel](ScanTree&, const std::string& root) { ::chmod((root + "/" + rel).c_str(), 0444); }};
}

void link_name(const std::string& from, const std::string& to) {
  ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to;
}

}  // namespace

TEST(TreeAfterDelete, EveryDeleteLeavesTheTreeAndTheListsAsAFreshScan) {
  // Depths decide the scan's order whatever the listing order: a folder at depth 1 comes
  // before every folder at depth 2.
  //   big:    p/big, q/s/big2              charged to p
  //   pair:   p/pair, p/pair2, q/s/pair3   charged to p, once
  //   solo:   p/solo and a name outside the scanned folder
  //   p/ro:   an ordinary file, made read-only where a step says so
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the folder of the charged names", {safe("p")}},
      {"the folder of the charged names, kept for a read-only file", {read_only("p/ro"), safe("p")}},
      {"the charged name", {file("p", "big")}},
      {"a name charged elsewhere, then the charged one", {file("q/s", "big2"), file("p", "big")}},
      {"both names in the charged folder, one by one", {file("p", "pair"), file("p", "pair2")}},
      {"a name whose other name lies outside", {file("p", "solo")}},
      {"every name", {safe("p"), safe("q")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string root = dir / "r";
    test::write_file(root + "/p/big", 40000);
    test::write_file(root + "/p/pair", 20000);
    test::write_file(root + "/p/ro", 5000);
    test::write_file(root + "/q/s/plain", 3000);
    test::write_file(dir / "outside", 12000);
    link_name(root + "/p/big", root + "/q/s/big2");
    link_name(root + "/p/pair", root + "/p/pair2");
    link_name(root + "/p/pair", root + "/q/s/pair3");
    link_name(dir / "outside", root + "/p/solo");

    ScanTree tree = scan_safe(root);
    expect_as_rescanned(tree, "scanned");
    for (const Step& step : c.steps) {
      step.run(tree, root);
      expect_as_rescanned(tree, step.what);
    }
  }
}

TEST(TreeAfterDelete, AMountedFileIsNeverDeleted) {
  test::TempDir dir;
  const std::string root = dir / "r";
  test::write_file(root + "/a/src", 30000);
  test::write_file(root + "/b/mounted", 0);
  test::write_file(root + "/b/plain", 100);
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::bind_mount(root + "/a/src", root + "/b/mounted")) return std::string(test::kCannotMount);
    test::Failures failures;
    ScanTree tree = scan_safe(root);
    const NodeId b = test::node_of(tree, "b");
    auto single = delete_file_in_folder(tree, b, "mounted", std::nullopt, test::test_locations(), test::RatingsAsSet());
    if (!single) return std::string("delete_file refused the name");
    failures.check(single->files_deleted == 0 && single->failures.size() == 1, "delete_file deleted it");
    if (!single->failures.empty()) {
      failures.check(single->failures[0].reason == FailureReason::notAllowed, "delete_file: wrong reason");
      failures.check(single->failures[0].message == kMountedMessage, "delete_file: wrong message");
    }
    test::Deleting del;
    const DeleteReport folder = delete_safe_folders(tree, {b}, del.context(), test::RatingsAsSet());
    failures.check(folder.files_deleted == 1, "the plain file was not deleted alone");
    failures.check(!tree.nodes[b].removed, "b was removed");
    auto meta = platform::metadata(root + "/b/mounted", false);
    failures.check(meta && meta->mount_root, "the mounted file is gone");
    failures.check(tree.nodes[0].total_bytes == test::allocated_bytes(root + "/a/src"), "totals changed");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}
