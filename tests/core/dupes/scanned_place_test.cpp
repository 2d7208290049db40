// A copy reached through a mount made after the search is not the copy that was found.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/mount.h>

#include "core/delete/checks.h"
#include "core/delete/protected_locations.h"
#include "core/dupes/delete_duplicates.h"
#include "core/dupes/dupe_search.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

using namespace halvex;

TEST(DeleteDuplicatesInTheSearchedPlace, ACopyBehindAMountMadeAfterTheSearchIsKept) {
  test::TempDir dir;
  const std::string root = dir / "root";
  for (const char* folder : {"/p", "/q", "/r"}) test::write_file(root + folder + "/x.jpg", 5000, 'x');
  test::write_file(dir / "elsewhere/x.jpg", 5000, 'x');
  std::atomic<bool> cancel{false};
  auto found = search_duplicates(
      root, 1, [](const std::string&) { return Rating::safe; }, cancel, [](const DupeProgress&) {});
  ASSERT_TRUE(found.ok());
  DupeResult result = std::move(found).value();
  ASSERT_EQ(result.groups.size(), 1u);
  ASSERT_EQ(result.groups[0].files.size(), 3u);
  std::vector<DupSelection> chosen;
  for (uint32_t i = 0; i < 3; ++i)
    if (!result.groups[0].files[i].path.ends_with("/r/x.jpg")) chosen.push_back({result.groups[0].id, i});

  const int rc = test::run_in_own_mount_namespace([&] {
    if (::mount((dir / "elsewhere").c_str(), (root + "/p").c_str(), nullptr, MS_BIND, nullptr) != 0)
      return test::kCannotMount;
    const DeleteReport report = delete_duplicates(result, chosen, protected_locations_for(""));
    if (!test::path_exists(dir / "elsewhere/x.jpg")) return 1;
    if (report.failures.size() != 1 || report.failures[0].path != root + "/p/x.jpg" ||
        report.failures[0].message != kOtherVolumeOnTheWayMessage)
      return 2;
    if (test::path_exists(root + "/q/x.jpg") || report.files_deleted != 1) return 3;  // a plain folder still goes
    return 0;
  });
  if (rc == test::kCannotMount) GTEST_SKIP() << "bind mounts in a private mount namespace are not allowed here";
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(test::path_exists(root + "/p/x.jpg"));
}
