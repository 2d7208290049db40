// Between the checks and the removal a folder on the way may be replaced by a link; the
// removal must then refuse rather than act on whatever the link leads to.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/delete/checks.h"
#include "core/delete/folder_deleter.h"
#include "core/delete/known_way.h"
#include "core/delete/remove.h"
#include "delete_fixture.h"
#include "support/path_deletes.h"
#include "support/temp_dir.h"

using namespace halvex;
using test::delete_one_file;
using test::delete_dir_recursive;

namespace {

// scan/a/... checked, then scan/a swapped for a link to outside/, which holds the same names.
struct SwappedFolder {
  test::TempDir dir;
  std::string root = dir / "scan";

  explicit SwappedFolder(const std::string& rel) {
    test::write_file(root + "/a/" + rel, 1);
    test::write_file(dir / ("outside/" + rel), 1);
  }
  void swap() {
    std::filesystem::rename(root + "/a", dir / "a-moved");
    test::make_symlink(dir / "outside", root + "/a");
  }
};

void expect_link_row(const DeleteReport& report, const std::string& path) {
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, path);
  EXPECT_EQ(report.failures[0].reason, FailureReason::changedSinceScan);
  EXPECT_EQ(report.failures[0].message, "A folder on the way to it was replaced by a link.");
  EXPECT_EQ(report.files_deleted + report.folders_deleted, 0u);
}

}  // namespace

TEST(SwappedAfterCheck, FileRemovalDoesNotFollowTheLink) {
  SwappedFolder s("file");
  const std::string target = s.root + "/a/file";
  DeleteReport report;
  auto meta = check_before_delete(target, s.root, test::test_locations(), report);
  ASSERT_TRUE(meta.has_value());
  s.swap();

  EXPECT_FALSE(delete_one_file(target, *meta, report).deleted);
  EXPECT_TRUE(test::path_exists(s.dir / "outside/file"));
  expect_link_row(report, target);
}

TEST(SwappedAfterCheck, FolderRemovalDoesNotFollowTheLink) {
  SwappedFolder s("sub/file");
  const std::string target = s.root + "/a/sub";
  test::Deleting del;
  DeleteReport report;
  ASSERT_TRUE(check_before_delete(target, s.root, del.locations, report).has_value());
  s.swap();

  EXPECT_FALSE(delete_dir_recursive(target, del.context(), report));
  EXPECT_TRUE(test::path_exists(s.dir / "outside/sub/file"));
  expect_link_row(report, target);
}
