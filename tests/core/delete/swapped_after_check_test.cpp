// Between the check on the way in and the removal a folder on the way may be replaced by a
// link; the removal then acts on what was checked, never on whatever the link leads to.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/delete/folder_deleter.h"
#include "core/delete/known_way.h"
#include "core/delete/remove.h"
#include "delete_fixture.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

// scan/a/... checked, then scan/a swapped for a link to outside/, which holds the same names.
struct SwappedFolder {
  test::TempDir dir;
  std::string root = dir / "scan";
  test::Deleting del;

  explicit SwappedFolder(const std::string& rel) {
    test::write_file(root + "/a/" + rel, 1);
    test::write_file(dir / ("outside/" + rel), 1);
  }
  KnownWay way(const std::string& rel) const {
    auto root_meta = platform::metadata(root, false);
    return *way_below(root, identity_of(*root_meta), root + "/a/" + rel, std::nullopt, kChangedSinceScan);
  }
  void swap() {
    std::filesystem::rename(root + "/a", dir / "a-moved");
    test::make_symlink(dir / "outside", root + "/a");
  }
  // Checks the target of `way` on the way in, then swaps.
  Reached checked_then_swapped(const KnownWay& way, DeleteReport& report) {
    auto reached = reach_checked(way, way.path(), del.locations, LinkAtEnd::refused, report);
    EXPECT_TRUE(reached.has_value());
    swap();
    return reached ? std::move(*reached) : Reached{};
  }
};

}  // namespace

TEST(SwappedAfterCheck, TheRemovalActsOnWhatWasChecked) {
  // The file itself, and a folder with a file inside.
  for (const auto& [rel, target] : {std::pair<std::string, std::string>{"file", "file"}, {"sub/file", "sub"}}) {
    SwappedFolder s(rel);
    const KnownWay way = s.way(target);
    DeleteReport report;
    Reached reached = s.checked_then_swapped(way, report);

    const bool removed =
        reached.meta.kind == platform::EntryKind::folder
            ? delete_reached_folder(std::move(reached), way, way.path(), kNoNode, s.del.context(), report, nullptr)
            : delete_one_file_at(reached.holder, reached.name, way.path(), reached.meta, report).deleted;
    EXPECT_TRUE(removed) << target;
    EXPECT_TRUE(test::path_exists(s.dir / ("outside/" + rel))) << target;
    EXPECT_FALSE(test::path_exists(s.dir / ("a-moved/" + target))) << target;
    EXPECT_TRUE(report.failures.empty()) << target;
  }
}

TEST(SwappedAfterCheck, AWayReachedAfterTheSwapRefusesTheLink) {
  SwappedFolder s("sub/file");
  const KnownWay way = s.way("sub");
  s.swap();
  DeleteReport report = delete_path_checked(way, s.del.context());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].message, "A folder on the way to it was replaced by a link.");
  EXPECT_TRUE(test::path_exists(s.dir / "outside/sub/file"));
  EXPECT_TRUE(test::path_exists(s.dir / "a-moved/sub/file"));
}
