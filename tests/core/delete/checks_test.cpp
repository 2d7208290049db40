#include <gtest/gtest.h>

#include <filesystem>

#include "core/delete/checks.h"
#include "core/text.h"
#include "delete_fixture.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

struct Refusal {
  FailureReason reason;
  std::string message;  // empty: an OS text, checked by its suffix
  std::string suffix = {};
};

void expect_refused(const std::string& target, const std::string& root, const ProtectedLocations& locations,
                    const Refusal& want) {
  DeleteReport report;
  EXPECT_FALSE(check_before_delete(target, root, locations, report).has_value()) << target;
  ASSERT_EQ(report.failures.size(), 1u) << target;
  EXPECT_EQ(report.failures[0].path, lossy_text(target));
  EXPECT_EQ(report.failures[0].reason, want.reason) << target;
  if (!want.message.empty()) {
    EXPECT_EQ(report.failures[0].message, want.message) << target;
  }
  if (!want.suffix.empty()) {
    EXPECT_TRUE(report.failures[0].message.ends_with(want.suffix)) << report.failures[0].message;
  }
}

}  // namespace

TEST(CheckBeforeDelete, EachRefusalAddsExactlyOneRow) {
  test::TempDir dir;
  const std::string root = dir / "scan";
  test::write_file(root + "/a/file", 10);
  test::write_file(dir / "elsewhere/file", 10);
  test::make_symlink(dir / "elsewhere", root + "/now-link");
  // "moved" was a real folder at scan time; now a link to a copy outside stands in its place.
  test::write_file(dir / "copy/file", 10);
  test::make_symlink(dir / "copy", root + "/moved");
  const auto locations = test::test_locations();

  expect_refused(dir / "elsewhere/file", root, locations, {FailureReason::guarded, "Outside the scanned folder."});
  expect_refused(dir / "scanOld/file", root, locations, {FailureReason::guarded, "Outside the scanned folder."});
  expect_refused("/usr/share", "/usr", locations,
                 {FailureReason::guarded, "Protected system or account location."});
  expect_refused("/home/tester/Documents", "/home", locations,
                 {FailureReason::guarded, "Protected system or account location."});
  expect_refused(root + "/missing", root, locations, {FailureReason::notFound, "", " (os error 2)"});
  expect_refused(root + "/now-link", root, locations,
                 {FailureReason::changedSinceScan, "It is now a link; links are never followed."});
  expect_refused(root + "/moved/file", root, locations,
                 {FailureReason::changedSinceScan, "A folder on the way to it was replaced by a link."});
  EXPECT_TRUE(test::path_exists(dir / "copy/file"));
  EXPECT_TRUE(test::path_exists(dir / "elsewhere/file"));
}

TEST(CheckBeforeDelete, PassingTargetAddsNoRowAndHandsBackItsOwnMetadata) {
  test::TempDir dir;
  const std::string root = dir / "scan";
  test::write_file(root + "/a/file", 5000);
  const auto locations = test::test_locations();

  DeleteReport report;
  auto file = check_before_delete(root + "/a/file", root + "/", locations, report);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->kind, platform::EntryKind::file);
  EXPECT_EQ(file->size, 5000u);

  // The root itself is inside, and a trailing separator makes no difference.
  auto folder = check_before_delete(root + "/", root, locations, report);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->kind, platform::EntryKind::folder);

  // With "/" as the root every unprotected path is inside.
  EXPECT_TRUE(check_before_delete(root + "/a", "/", locations, report).has_value());
  EXPECT_TRUE(report.failures.empty());
}

TEST(CheckBeforeDelete, LinkOnTheWayToANameThatOnlyKeysTheSame) {
  // Linux names differ by letter case and by their raw bytes: a link to a folder whose
  // name only keys the same as the scanned one still leads elsewhere.
  const std::pair<std::string, std::string> cases[] = {{"scan", "Scan"}, {"s\xff", "s\xfe"}};
  for (const auto& [scanned, other] : cases) {
    test::TempDir dir;
    const std::string root = dir / scanned;
    test::make_dirs(root + "/a/build");
    test::write_file(dir / (other + "/a/build/keep"), 1);
    std::filesystem::rename(root + "/a", dir / "a-was-here");
    test::make_symlink(dir / (other + "/a"), root + "/a");

    expect_refused(root + "/a/build", root, test::test_locations(),
                   {FailureReason::changedSinceScan, "A folder on the way to it was replaced by a link."});
  }
}

TEST(CheckBeforeDelete, DotDotThatLeavesTheRootIsRefused) {
  // Keys resolve nothing, so such a target looks inside; only its canonical form shows where
  // it leads.
  test::TempDir dir;
  const std::string root = dir / "scan";
  test::make_dirs(root + "/a");
  test::write_file(dir / "elsewhere/file", 1);
  for (const std::string& target : {root + "/a/../../elsewhere/file", root + "/./a/../../elsewhere"}) {
    expect_refused(target, root, test::test_locations(),
                   {FailureReason::changedSinceScan, "A folder on the way to it was replaced by a link."});
  }
}
