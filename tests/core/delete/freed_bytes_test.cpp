// Bytes freed are what the disk got back: a file's allocation, and only when its last name goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/delete/folder_deleter.h"
#include "core/delete/tree_delete.h"
#include "delete_fixture.h"
#include "support/path_deletes.h"
#include "support/ratings_as_set.h"
#include "support/temp_dir.h"

using namespace halvex;
using test::delete_path_checked;
using test::Deleting;

namespace {

// Every way a file is deleted: alone, inside a folder, inside a Safe folder of the scan, and
// as a single file of a scanned folder. Each removes `dir/t/f` and answers its report.
struct Way {
  // Printed after every failed expectation, so a failure names the way that broke.
  const char* name;
  // Takes the temporary folder that holds t/f and returns the report of that deletion.
  std::function<DeleteReport(const std::string& dir)> remove;
};

// Each way builds its own Deleting, so recorded progress and the cancel flag never carry from one
// run to the next. The two scan-based ways scan the folder only when called, after the test has
// made its files, so the tree matches the disk.
const Way kWays[] = {
    {"file", [](const std::string& dir) {
       Deleting del;
       return delete_path_checked(dir + "/t/f", dir, del.context());
     }},
    {"folder", [](const std::string& dir) {
       Deleting del;
       return delete_path_checked(dir + "/t", dir, del.context());
     }},
    {"safe folder", [](const std::string& dir) {
       ScanTree tree = test::scan_folder(dir);
       Deleting del;
       return delete_safe_folders(tree, {test::node_of(tree, "t")}, del.context(), test::RatingsAsSet());
     }},
    {"file of a scanned folder", [](const std::string& dir) {
       ScanTree tree = test::scan_folder(dir);
       // This call takes the protected lists directly and returns a result that may fail. A failed
       // call yields an empty report, which the caller's checks then flag.
       auto report = delete_file_in_folder(tree, test::node_of(tree, "t"), "f", std::nullopt, test::test_locations(), test::RatingsAsSet());
       EXPECT_TRUE(report.ok());
       return report.ok() ? *report : DeleteReport{};
     }},
};

}  // namespace

// Three files whose allocation differs from their length: a sparse file holds far less than 64
// MiB, one byte takes a whole block, and 4097 bytes takes two blocks of 4096 (8192 bytes) on a
// file system with that block size.
TEST(FreedBytes, AreTheFilesAllocationInEveryReport) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } files[] = {
      {"sparse 64 MiB", [](const std::string& p) { test::write_sparse(p, uint64_t{64} << 20); }},
      {"1 byte", [](const std::string& p) { test::write_file(p, 1); }},
      {"4097 bytes", [](const std::string& p) { test::write_file(p, 4097); }},
  };
  for (const auto& file : files) {
    for (const Way& way : kWays) {
      test::TempDir dir;
      test::make_dirs(dir / "t");
      file.make(dir / "t/f");
      // Measured before the removal, since nothing is left to measure afterwards.
      const uint64_t bytes = test::allocated_bytes(dir / "t/f");
      ASSERT_LT(bytes, 64u << 20);  // the sparse file holds far less than its length
      const DeleteReport report = way.remove(dir.path());
      EXPECT_TRUE(report.failures.empty()) << file.name << ", " << way.name;
      EXPECT_EQ(report.files_deleted, 1u) << file.name << ", " << way.name;
      // The report counts allocation, not length: the 1-byte file reports a whole block.
      EXPECT_EQ(report.bytes_freed, bytes) << file.name << ", " << way.name;
      EXPECT_FALSE(test::path_exists(dir / "t/f")) << file.name << ", " << way.name;
    }
  }
}

// t/f is a second name of "other": both names share one inode with a link count of 2. Removing t/f
// drops the count to 1, so no data is released.
TEST(FreedBytes, RemovingOneNameOfTwoFreesNothingButCountsTheFile) {
  for (const Way& way : kWays) {
    test::TempDir dir;
    test::make_dirs(dir / "t");
    test::write_file(dir / "other", 10000);
    // The first name lies outside t, so no way of deleting t ever reaches it.
    ASSERT_EQ(::link((dir / "other").c_str(), (dir / "t/f").c_str()), 0);
    const DeleteReport report = way.remove(dir.path());
    EXPECT_TRUE(report.failures.empty()) << way.name;
    EXPECT_EQ(report.files_deleted, 1u) << way.name;
    EXPECT_EQ(report.bytes_freed, 0u) << way.name;
    EXPECT_TRUE(test::path_exists(dir / "other")) << way.name;
  }
}

// Both names lie inside the chosen folder. Each name counts as a deleted file, but the shared
// allocation is counted only once, when the last name goes.
TEST(FreedBytes, BothNamesInOneDeletionFreeTheFileOnce) {
  test::TempDir dir;
  test::write_file(dir / "t/a", 10000);
  ASSERT_EQ(::link((dir / "t/a").c_str(), (dir / "t/b").c_str()), 0);
  const uint64_t bytes = test::allocated_bytes(dir / "t/a");
  ScanTree tree = test::scan_folder(dir.path());
  Deleting del;
  const DeleteReport report = delete_safe_folders(tree, {test::node_of(tree, "t")}, del.context(), test::RatingsAsSet());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_EQ(report.bytes_freed, bytes);
}
