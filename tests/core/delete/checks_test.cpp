// The checks before deleting, made once on the one way in (reach_checked): each refusal adds
// exactly one row, and a target that passes adds none.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/delete/known_way.h"
#include "core/text.h"
#include "delete_fixture.h"
#include "support/path_deletes.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

struct Refusal {
  FailureReason reason;
  std::string message;  // empty: an OS text, checked by its suffix
  std::string suffix = {};
};

// The way to `target` from `root`, the root known as it is now.
std::optional<KnownWay> way_to(const std::string& target, const std::string& root) {
  std::optional<FileIdentity> root_identity;
  if (auto meta = platform::metadata_without_links(root)) root_identity = identity_of(*meta);
  return way_below(root, root_identity, target, std::nullopt, kChangedSinceScan);
}

void expect_refused(const std::string& target, const std::string& root, const ProtectedLocations& locations,
                    const Refusal& want) {
  auto way = way_to(target, root);
  ASSERT_TRUE(way.has_value()) << target;
  DeleteReport report;
  EXPECT_FALSE(reach_checked(*way, target, locations, LinkAtEnd::refused, report).has_value()) << target;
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

TEST(OneWayIn, EachRefusalAddsExactlyOneRow) {
  test::TempDir dir;
  const std::string root = dir / "scan";
  test::write_file(root + "/a/file", 10);
  test::write_file(dir / "elsewhere/file", 10);
  test::make_symlink(dir / "elsewhere", root + "/now-link");
  // "moved" was a real folder at scan time; now a link to a copy outside stands in its place.
  test::write_file(dir / "copy/file", 10);
  test::make_symlink(dir / "copy", root + "/moved");
  const auto locations = test::test_locations();

  expect_refused("/usr/share", "/usr", locations, {FailureReason::guarded, "Protected system or account location."});
  expect_refused("/home/tester/Documents", "/home", locations,
                 {FailureReason::guarded, "Protected system or account location."});
  expect_refused(root + "/missing", root, locations, {FailureReason::notFound, "", " (os error 2)"});
  expect_refused(root + "/now-link", root, locations,
                 {FailureReason::changedSinceShown, "It is now a link; links are never followed."});
  expect_refused(root + "/moved/file", root, locations,
                 {FailureReason::changedSinceShown, "A folder on the way to it was replaced by a link."});
  EXPECT_TRUE(test::path_exists(dir / "copy/file"));
  EXPECT_TRUE(test::path_exists(dir / "elsewhere/file"));
}

TEST(OneWayIn, OnlyGoesDownFromItsRoot) {
  // Keys resolve nothing, so "scan/a/../../elsewhere" looks inside "scan": a way never climbs.
  test::TempDir dir;
  const std::string root = dir / "scan";
  test::make_dirs(root + "/a");
  test::write_file(dir / "elsewhere/file", 1);
  for (const std::string& target : {dir / "elsewhere/file", dir / "scanOld/file", root + "/a/../../elsewhere/file",
                                    root + "/./a/../../elsewhere"})
    EXPECT_FALSE(way_to(target, root).has_value()) << target;

  // Outside its root nothing is deleted, and the row says so.
  test::Deleting del;
  DeleteReport outside = test::delete_path_checked(dir / "elsewhere/file", root, del.context());
  ASSERT_EQ(outside.failures.size(), 1u);
  EXPECT_EQ(outside.failures[0].message, "Outside the scanned folder.");
  EXPECT_TRUE(test::path_exists(dir / "elsewhere/file"));

  // A name that would lead up is refused even in a way built by hand.
  KnownWay up = *way_to(root + "/a", root);
  up.steps = {{"a", std::nullopt}, {"..", std::nullopt}, {"..", std::nullopt}, {"elsewhere", std::nullopt}};
  DeleteReport report;
  EXPECT_FALSE(reach_checked(up, up.path(), del.locations, LinkAtEnd::refused, report).has_value());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].reason, FailureReason::other);
  EXPECT_TRUE(test::path_exists(dir / "elsewhere/file"));
}

TEST(OneWayIn, PassingTargetAddsNoRowAndHandsBackItsOwnMetadata) {
  test::TempDir dir;
  const std::string root = dir / "scan";
  test::write_file(root + "/a/file", 5000);
  const auto locations = test::test_locations();

  DeleteReport report;
  auto file = reach_checked(*way_to(root + "/a/file", root + "/"), root + "/a/file", locations, LinkAtEnd::refused,
                            report);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->meta.kind, platform::EntryKind::file);
  EXPECT_EQ(file->meta.size, 5000u);
  EXPECT_EQ(file->name, "file");

  // The root itself is inside, and a trailing separator makes no difference.
  auto folder = reach_checked(*way_to(root + "/", root), root, locations, LinkAtEnd::refused, report);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->meta.kind, platform::EntryKind::folder);
  EXPECT_TRUE(report.failures.empty());
}

TEST(OneWayIn, ARootSpelledWithEmptyOrDotNamesIsTheSameRoot) {
  // The path pass compared the path as written with its canonical form and refused these as
  // "replaced by a link"; the way reaches them name by name and finds no link at all.
  for (const char* spelling : {"//", "/./"}) {
    test::TempDir dir;
    test::write_file(dir / "scan/a/file", 10);
    const std::string root = dir.path() + spelling + "scan";
    test::Deleting del;
    DeleteReport report = test::delete_path_checked(root + "/a", root, del.context());
    EXPECT_TRUE(report.failures.empty()) << spelling << ": " << report.failures[0].message;
    EXPECT_EQ(report.files_deleted, 1u) << spelling;
    EXPECT_FALSE(test::path_exists(dir / "scan/a")) << spelling;
  }
}

TEST(OneWayIn, LinkOnTheWayToANameThatOnlyKeysTheSame) {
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
                   {FailureReason::changedSinceShown, "A folder on the way to it was replaced by a link."});
  }
}
