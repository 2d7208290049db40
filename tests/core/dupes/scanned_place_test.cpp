// A copy reached through a mount made after the search is not the copy that was found.
#include <gtest/gtest.h>

#include <atomic>

#include "core/delete/checks.h"
#include "core/delete/protected_locations.h"
#include "core/dupes/delete_duplicates.h"
#include "core/dupes/dupe_search.h"
#include "support/ratings_as_set.h"
#include "support/private_mounts.h"
#include "support/temp_dir.h"

using namespace halvex;

TEST(DeleteDuplicatesInTheSearchedPlace, ACopyBehindAMountMadeAfterTheSearchIsKept) {
  test::TempDir dir;
  const std::string root = dir / "root";
  // Three identical 5000-byte copies sit under root/p, root/q and root/r, and a fourth with the
  // same bytes lies outside root, where the search never looks.
  for (const char* folder : {"/p", "/q", "/r"}) test::write_file(root + folder + "/x.jpg", 5000, 'x');
  test::write_file(dir / "elsewhere/x.jpg", 5000, 'x');
  std::atomic<bool> cancel{false};
  const test::RatingsAsSet all_safe;
  auto found = find_duplicates(root, 1, all_safe, cancel, [](const DupeProgress&) {});
  ASSERT_TRUE(found.ok());
  DupeResult result = std::move(found).value();
  ASSERT_EQ(result.groups.size(), 1u);
  ASSERT_EQ(result.groups[0].files.size(), 3u);
  std::vector<DupSelection> chosen;
  // Every copy except the one in r is chosen, so r keeps the group's content.
  for (uint32_t i = 0; i < 3; ++i)
    if (!result.groups[0].files[i].path.ends_with("/r/x.jpg")) chosen.push_back({result.groups[0].id, i});

  const std::string answer = test::run_with_private_mounts([&] {
    // After the search, root/p is covered by a bind mount of elsewhere, so the path root/p/x.jpg
    // now names the outside copy rather than the one that was found.
    if (!test::bind_mount(dir / "elsewhere", root + "/p")) return std::string(test::kCannotMount);
    const DeleteReport report = delete_duplicates(result, chosen, protected_locations_for(""), all_safe);
    test::Failures failures;
    failures.check(test::path_exists(dir / "elsewhere/x.jpg"), "deleted in the mounted folder");
    // The deletion through p must be refused with the other-volume message and counted as the only
    // failure, while q's copy is removed as the only success.
    failures.check(report.failures.size() == 1 && report.failures[0].path == root + "/p/x.jpg" &&
                       report.failures[0].message == kOtherVolumeOnTheWayMessage,
                   "not refused as another volume");
    failures.check(!test::path_exists(root + "/q/x.jpg") && report.files_deleted == 1,
                   "a plain folder's copy was kept");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
  // Outside the child holding the private mount, the copy that was found in p is still on disk.
  EXPECT_TRUE(test::path_exists(root + "/p/x.jpg"));
}
