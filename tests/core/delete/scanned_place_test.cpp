// A mount made after the scan over a folder inside the scanned one must not redirect a
// deletion into the mounted folder: same path, different place.
#include <gtest/gtest.h>


#include "core/delete/checks.h"
#include "core/delete/known_way.h"
#include "core/delete/tree_delete.h"
#include "core/scan/walk.h"
#include "delete_fixture.h"
#include "support/path_deletes.h"
#include "support/ratings_as_set.h"
#include "support/private_mounts.h"
#include "support/temp_dir.h"

using namespace halvex;
using test::way_from_parent;

namespace {

// Two ways to cover p/: a bind mount of a folder filled beforehand, or an empty tmpfs filled once
// mounted.
enum class MountKind { bind, tmpfs };

// The scanned folder holds p/ and q/, each with a Safe folder victim/ and a file file.txt;
// after the scan, another folder holding the same names is mounted over p/.
struct MountedAfterScan {
  // Declared before root and elsewhere because their initializers use it, and members are
  // initialized in declaration order.
  test::TempDir dir;
  std::string root = dir / "scan";
  std::string elsewhere = dir / "elsewhere";
  ScanTree tree;

  MountedAfterScan() {
    for (const char* folder : {"/p", "/q"}) {
      test::write_file(root + folder + "/victim/v.txt", 1);
      test::write_file(root + folder + "/file.txt", 1);
    }
    // The scan runs before any mount, so the tree and its node ids describe the original p/ and
    // q/.
    tree = test::scan_folder(root);
  }

  // In the child: mounts over p/ a folder that holds victim/keep.txt and file.txt.
  bool mount_over_p(MountKind kind) const {
    const std::string target = root + "/p";
    if (kind == MountKind::bind) {
      // Written into the source before binding, since after the mount the target shows the
      // source's entries.
      test::write_file(elsewhere + "/victim/keep.txt", 1);
      test::write_file(elsewhere + "/file.txt", 1);
      return test::bind_mount(elsewhere, target);
    }
    // The tmpfs starts empty, so its files are written only after it is mounted. A failed mount
    // returns before anything is written into the real p/.
    if (!test::mount_tmpfs(target)) return false;
    test::write_file(target + "/victim/keep.txt", 1);
    test::write_file(target + "/file.txt", 1);
    return true;
  }
};

// True only for a single row on that path whose reason is changedSinceShown and whose message is
// kOtherVolumeOnTheWayMessage.
bool refused_as_other_volume(const DeleteReport& report, const std::string& path) {
  return report.failures.size() == 1 && report.failures[0].path == path &&
         report.failures[0].reason == FailureReason::changedSinceShown &&
         report.failures[0].message == kOtherVolumeOnTheWayMessage;
}

}  // namespace

TEST(DeletingInTheScannedPlace, AMountOverAFolderOnTheWayIsNeverEntered) {
  for (MountKind kind : {MountKind::bind, MountKind::tmpfs}) {
    MountedAfterScan s;
    // Node ids come from the tree scanned before the mount, and the deletes below are given these
    // ids.
    const NodeId p = test::node_of(s.tree, "p"), q = test::node_of(s.tree, "q");
    const NodeId p_victim = test::node_of(s.tree, "p/victim"), q_victim = test::node_of(s.tree, "q/victim");
    // The lambda's checks come back as text. No failure text means every check passed, and
    // kCannotMount means the mount could not be made.
    const std::string answer = test::run_with_private_mounts([&] {
      if (!s.mount_over_p(kind)) return std::string(test::kCannotMount);
      test::Deleting del;
      test::Failures failures;
      // Both victims go in one call. p's lies behind the mount and must be refused, while q's is
      // plain and must still be deleted.
      const DeleteReport safe = delete_safe_folders(s.tree, {p_victim, q_victim}, del.context(), test::RatingsAsSet());
      failures.check(test::path_exists(s.root + "/p/victim/keep.txt"), "folder: deleted in the mount");
      failures.check(refused_as_other_volume(safe, s.root + "/p/victim"), "folder: not refused as another volume");
      failures.check(!test::path_exists(s.root + "/q/victim"), "folder: a plain folder was kept");
      // The tree must follow the disk: the refused node stays, and the deleted one is marked
      // removed.
      failures.check(!s.tree.nodes[p_victim].removed && s.tree.nodes[q_victim].removed, "folder: tree not as on disk");

      auto file = delete_file_in_folder(s.tree, p, "file.txt", std::nullopt, del.locations, test::RatingsAsSet());
      failures.check(file.ok() && refused_as_other_volume(*file, s.root + "/p/file.txt"),
                     "file: not refused as another volume");
      failures.check(test::path_exists(s.root + "/p/file.txt"), "file: deleted in the mount");
      // The same call in q succeeds with no rows, showing that the refusal in p comes from the
      // mount.
      auto plain = delete_file_in_folder(s.tree, q, "file.txt", std::nullopt, del.locations, test::RatingsAsSet());
      failures.check(plain.ok() && plain->failures.empty() && !test::path_exists(s.root + "/q/file.txt"),
                     "file: a plain file was kept");
      return failures.text();
    });
    // GTEST_SKIP returns from the test body, so a bind mount that fails also leaves the tmpfs kind
    // untried.
    if (answer == test::kCannotMount) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "") << (kind == MountKind::bind ? "bind mount" : "tmpfs");
  }
}

// Here the mount covers a folder above the scanned one, so the path root itself leads into
// elsewhere/scan, which holds the same names.
TEST(DeletingInTheScannedPlace, AMountOverAFolderAboveTheScannedOneIsNotTheScannedPlace) {
  // The walk remembers which folder it scanned; the same path later leads into another one.
  test::TempDir dir;
  const std::string root = dir / "above/scan";
  test::write_file(root + "/p/victim/v.txt", 1);
  test::write_file(root + "/p/file.txt", 1);
  test::write_file(dir / "elsewhere/scan/p/victim/keep.txt", 1);
  test::write_file(dir / "elsewhere/scan/p/file.txt", 1);
  ScanControl control;
  auto scanned = run_scan(root, control, std::chrono::hours(1), {});
  ASSERT_TRUE(scanned.ok());
  ScanTree& tree = *scanned;
  // Every node is rated Safe, and reaggregate is run so the values derived from own_rating follow
  // the change before any delete.
  for (TreeNode& node : tree.nodes) node.own_rating = Rating::safe;
  reaggregate(tree);
  const NodeId p = test::node_of(tree, "p"), victim = test::node_of(tree, "p/victim");

  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::bind_mount(dir / "elsewhere", dir / "above")) return std::string(test::kCannotMount);
    test::Deleting del;
    test::Failures failures;
    const DeleteReport safe = delete_safe_folders(tree, {victim}, del.context(), test::RatingsAsSet());
    auto file = delete_file_in_folder(tree, p, "file.txt", std::nullopt, del.locations, test::RatingsAsSet());
    failures.check(test::path_exists(root + "/p/victim/keep.txt") && test::path_exists(root + "/p/file.txt"),
                   "deleted in the mounted folder");
    // This refusal carries kNotTheScannedFolderMessage rather than the other-volume message used
    // when a folder below the root is covered.
    failures.check(safe.failures.size() == 1 && safe.failures[0].message == kNotTheScannedFolderMessage,
                   "folder: not refused as not the scanned folder");
    failures.check(file.ok() && file->failures.size() == 1 && file->failures[0].message == kNotTheScannedFolderMessage,
                   "file: not refused as not the scanned folder");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
  // Unmounted again: the scanned folder itself is still the scanned place.
  test::Deleting del;
  // The same tree and victim id are used again, so the refusal inside the lambda left the node
  // deletable.
  EXPECT_TRUE(delete_safe_folders(tree, {victim}, del.context(), test::RatingsAsSet()).failures.empty());
  EXPECT_FALSE(test::path_exists(root + "/p/victim"));
}

TEST(DeletingInTheScannedPlace, AnEntryThatIsNotTheOneCheckedIsKept) {
  test::TempDir dir;
  test::write_file(dir / "checked", 1);
  test::write_file(dir / "found", 1);
  auto checked = platform::metadata(dir / "checked", false);
  ASSERT_TRUE(checked.ok());
  DeleteReport report;
  // The way and path point at found, but the metadata was taken from checked. The entry reached is
  // not the one checked, so the delete is refused as changedSinceShown and found stays on disk.
  const FileDeleted done = delete_known_file(way_from_parent(dir / "found"), dir / "found", *checked, report);
  EXPECT_FALSE(done.deleted);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].reason, FailureReason::changedSinceShown);
  EXPECT_TRUE(test::path_exists(dir / "found"));
}

TEST(DeletingInTheScannedPlace, AChosenFolderHiddenByAMountStaysInTheTree) {
  // Under an empty mount over p/ the path p/victim leads nowhere: a check by path took it for
  // gone and dropped it from the tree, though it was still on disk under the mount.
  MountedAfterScan s;
  const NodeId victim = test::node_of(s.tree, "p/victim");
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::mount_tmpfs(s.root + "/p")) return std::string(test::kCannotMount);
    test::Deleting del;
    test::Failures failures;
    const DeleteReport report = delete_safe_folders(s.tree, {victim}, del.context(), test::RatingsAsSet());
    failures.check(refused_as_other_volume(report, s.root + "/p/victim"), "not refused as another volume");
    failures.check(!s.tree.nodes[victim].removed, "dropped from the tree");
    // Unmounting first uncovers the original p/, so finding v.txt shows the refused folder was
    // never touched.
    failures.check(test::unmount(s.root + "/p") && test::path_exists(s.root + "/p/victim/v.txt"),
                   "deleted under the mount");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}
