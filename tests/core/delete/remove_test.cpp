/*
 * Tests the deletion steps below the scan: delete_one_file for one entry given its metadata,
 * delete_dir_recursive and delete_path_checked for whole folders, and delete_files_at with a
 * RemovalPool for a batch in one open folder. Each test builds files in a TempDir and deletes them
 * with a Deleting context that records progress. It then checks the DeleteReport: counts, bytes
 * freed taken from allocation, and failure rows with their path, reason and message in order.
 * Tests that need mounts run inside run_with_private_mounts and skip when mounting is not
 * possible. The unreadable-folder test runs unprivileged so that permission bits apply.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/delete/folder_deleter.h"
#include "core/delete/known_way.h"
#include "core/delete/remove.h"
#include "delete_fixture.h"
#include "support/path_deletes.h"
#include "support/private_mounts.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace halvex;
using test::delete_one_file;
using test::delete_dir_recursive;
using test::delete_path_checked;
using test::Deleting;

namespace {

// On failure, records a test failure and returns default metadata so the test can go on to report
// more.
platform::Metadata lstat_of(const std::string& path) {
  auto meta = platform::metadata(path, false);
  EXPECT_TRUE(meta.ok()) << path;
  return meta.ok() ? *meta : platform::Metadata{};
}

// Files are named f0 to f<count-1>, one byte each, so per-file allocation is the same throughout.
void write_files(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) test::write_file(folder + "/f" + std::to_string(i), 1);
}

// The rows of deleting `folder` around the mount point `mount` inside it: the mount point in
// use, then the folder kept.
bool kept_around_mount(const DeleteReport& report, const std::string& mount, const std::string& folder) {
  // The order matters: the mount point's row is written before the row of the folder that had to
  // stay around it.
  return report.failures.size() == 2 && report.failures[0].path == mount &&
         report.failures[0].reason == FailureReason::inUse && report.failures[1].path == folder &&
         report.failures[1].reason == FailureReason::notEmpty;
}

}  // namespace

TEST(DeleteOneFile, FilesLinksAndReadOnly) {
  test::TempDir dir;
  test::write_file(dir / "one-byte", 1);
  test::write_file(dir / "target", 10);
  test::make_symlink(dir / "target", dir / "link");
  test::write_file(dir / "ro", 1);
  test::make_read_only(dir / "ro");

  // What the file system gave it: a whole block or more, whatever the block size.
  const uint64_t one_byte = test::allocated_bytes(dir / "one-byte");
  // One report collects all four calls, so the totals at the end add them up.
  DeleteReport report;
  FileDeleted file = delete_one_file(dir / "one-byte", lstat_of(dir / "one-byte"), report);
  EXPECT_TRUE(file.deleted);
  EXPECT_EQ(file.bytes, one_byte);
  EXPECT_FALSE(test::path_exists(dir / "one-byte"));

  // A link is removed as itself and frees nothing; its target stays.
  FileDeleted link = delete_one_file(dir / "link", lstat_of(dir / "link"), report);
  EXPECT_TRUE(link.deleted);
  EXPECT_EQ(link.bytes, 0u);
  EXPECT_FALSE(test::path_exists(dir / "link"));
  EXPECT_TRUE(test::path_exists(dir / "target"));

  // The read-only file is kept and gets a readOnly row, though its folder stays writable.
  FileDeleted ro = delete_one_file(dir / "ro", lstat_of(dir / "ro"), report);
  EXPECT_FALSE(ro.deleted);
  EXPECT_TRUE(test::path_exists(dir / "ro"));

  // The metadata is taken before the file is removed, so the call meets a file it believes exists
  // and gets ENOENT (os error 2).
  const auto gone_meta = lstat_of(dir / "target");
  std::filesystem::remove(dir / "target");
  EXPECT_FALSE(delete_one_file(dir / "target", gone_meta, report).deleted);

  // The two deletions are the one-byte file and the link. Only the file frees bytes.
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_EQ(report.bytes_freed, one_byte);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].reason, FailureReason::readOnly);
  EXPECT_EQ(report.failures[0].message, "Marked read-only; not changed.");
  EXPECT_EQ(report.failures[1].reason, FailureReason::notFound);
  EXPECT_TRUE(report.failures[1].message.ends_with("(os error 2)"));
}

// The tree holds two files, two links (one to a folder outside t) and five folders: t, sub, empty,
// nested and deeper.
TEST(DeleteDirRecursive, RemovesEverythingAndNeverFollowsLinks) {
  test::TempDir dir;
  const std::string t = dir / "t";
  test::write_file(t + "/a.bin", 5000);
  test::write_file(t + "/sub/b.bin", 1);
  test::make_dirs(t + "/empty/nested/deeper");
  test::write_file(dir / "outside/keep.bin", 10);
  // Following this link would empty "outside"; instead it counts as one deleted file.
  test::make_symlink(dir / "outside", t + "/dir-link");
  test::make_symlink(dir / "outside/keep.bin", t + "/sub/file-link");
  const uint64_t files_bytes = test::allocated_bytes(t + "/a.bin") + test::allocated_bytes(t + "/sub/b.bin");
  Deleting del;

  DeleteReport report;
  EXPECT_TRUE(delete_dir_recursive(t, del.context(), report));
  EXPECT_FALSE(test::path_exists(t));
  EXPECT_TRUE(test::path_exists(dir / "outside/keep.bin"));
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 4u);  // two files, two links
  EXPECT_EQ(report.bytes_freed, files_bytes);  // the links count nothing
  EXPECT_EQ(report.folders_deleted, 5u);
  // With only four files, the 200-file progress step is never reached.
  EXPECT_TRUE(del.progress.empty());
}

// sub, which holds the read-only file, stays as well, but only the chosen folder t gets a notEmpty
// row. Two files go: a and sub/b.
TEST(DeletePathChecked, ReadOnlyFileKeepsItsFolderWithBothRows) {
  test::TempDir dir;
  const std::string t = dir / "t";
  test::write_file(t + "/a", 1);
  test::write_file(t + "/sub/b", 1);
  test::write_file(t + "/sub/ro", 1);
  test::make_read_only(t + "/sub/ro");
  Deleting del;

  DeleteReport report = delete_path_checked(t, dir.path(), del.context());
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].path, t + "/sub/ro");
  EXPECT_EQ(report.failures[0].reason, FailureReason::readOnly);
  EXPECT_EQ(report.failures[0].message, "Marked read-only; not changed.");
  EXPECT_EQ(report.failures[1].path, t);
  EXPECT_EQ(report.failures[1].reason, FailureReason::notEmpty);
  EXPECT_EQ(report.failures[1].message, "Some items inside were left in place, so the folder was kept.");
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_FALSE(test::path_exists(t + "/a"));
  EXPECT_FALSE(test::path_exists(t + "/sub/b"));
  EXPECT_TRUE(test::path_exists(t + "/sub/ro"));
}

// The second argument is the scanned root. A path outside it is refused before anything is touched
// or any progress is sent.
TEST(DeletePathChecked, FileAndRefusedPath) {
  test::TempDir dir;
  test::write_file(dir / "root/file", 1);
  test::write_file(dir / "other/file", 1);
  Deleting del;

  DeleteReport file = delete_path_checked(dir / "root/file", dir / "root", del.context());
  EXPECT_FALSE(test::path_exists(dir / "root/file"));
  EXPECT_EQ(file.files_deleted, 1u);
  EXPECT_TRUE(file.failures.empty());

  DeleteReport outside = delete_path_checked(dir / "other", dir / "root", del.context());
  EXPECT_TRUE(test::path_exists(dir / "other/file"));
  ASSERT_EQ(outside.failures.size(), 1u);
  EXPECT_EQ(outside.failures[0].message, "Outside the scanned folder.");
  EXPECT_EQ(outside.files_deleted + outside.folders_deleted, 0u);
  EXPECT_TRUE(del.progress.empty());
}

// The count runs across the whole operation: the folders hold 150 files each, so none reaches 200
// alone, yet the 450 files give progress at 200 and 400.
TEST(DeletePathChecked, ProgressAfterEvery200thFileOfTheWholeOperation) {
  test::TempDir dir;
  const std::string t = dir / "t";
  write_files(t + "/a", 150);
  write_files(t + "/b", 150);
  write_files(t + "/b/c", 150);
  const uint64_t per_file = test::allocated_bytes(t + "/a/f0");  // every file is one byte
  Deleting del;

  DeleteReport report = delete_path_checked(t, dir.path(), del.context());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 450u);
  ASSERT_EQ(del.progress.size(), 2u);
  EXPECT_EQ(del.progress[0].files_deleted, 200u);
  EXPECT_EQ(del.progress[0].bytes_freed, 200u * per_file);
  EXPECT_EQ(del.progress[1].files_deleted, 400u);
  // current names the last file removed, which is already gone.
  EXPECT_TRUE(del.progress[1].current.starts_with(t + "/")) << del.progress[1].current;
  EXPECT_FALSE(test::path_exists(del.progress[1].current));
}

// Cancelling from the first progress call, at file 200, stops the walk before the next entry: 250
// files remain. A folder kept by cancelling gets no notEmpty row.
TEST(DeletePathChecked, CancelStopsBeforeTheNextEntryAndKeepsTheFolderWithoutRow) {
  test::TempDir dir;
  const std::string t = dir / "t";
  write_files(t, 450);
  Deleting del;
  del.on_progress = [&](const DeleteProgress&) { del.cancel = true; };

  DeleteReport report = delete_path_checked(t, dir.path(), del.context());
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 200u);
  EXPECT_EQ(test::entry_count(t), 250u);
}

// Mode 0 on "locked" binds only an unprivileged user, so the tree is handed over and the deletion
// runs as that user. Each return code names the check that failed.
TEST(DeletePathChecked, UnreadableFolderGivesOneRowAndKeepsItsParent) {
  test::TempDir dir;
  const std::string t = dir / "t";
  test::write_file(t + "/a", 1);
  test::write_file(t + "/locked/inside", 1);
  ::chmod((t + "/locked").c_str(), 0);
  test::hand_to_unprivileged(dir.path());

  const int rc = test::run_unprivileged([&] {
    Deleting del;
    DeleteReport report = delete_path_checked(t, dir.path(), del.context());
    if (report.failures.size() != 2) return 1;
    const DeleteFailure& locked = report.failures[0];
    if (locked.path != t + "/locked" || locked.reason != FailureReason::permissionDenied) return 2;
    // os error 13 is EACCES.
    if (!locked.message.ends_with("(os error 13)")) return 3;
    if (report.failures[1].path != t || report.failures[1].reason != FailureReason::notEmpty) return 4;
    if (test::path_exists(t + "/a") || !test::path_exists(t)) return 5;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// The tmpfs gives t/mnt a different device number, so the walk must not go into it. The file
// beside it still goes.
TEST(DeletePathChecked, FolderOnAnotherDeviceIsNeverEntered) {
  test::TempDir dir;
  const std::string t = dir / "t";
  test::write_file(t + "/a", 1);
  test::make_dirs(t + "/mnt");

  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::mount_tmpfs(t + "/mnt")) return std::string(test::kCannotMount);
    test::write_file(t + "/mnt/on-other-device", 1);
    Deleting del;
    DeleteReport report = delete_path_checked(t, dir.path(), del.context());
    test::Failures failures;
    failures.check(test::path_exists(t + "/mnt/on-other-device"), "a file on the other device was deleted");
    failures.check(!test::path_exists(t + "/a"), "the file beside the mount was kept");
    failures.check(kept_around_mount(report, t + "/mnt", t), "not the rows of a folder kept around a mount");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST(DeletePathChecked, BindMountOnTheSameDeviceIsNeverEntered) {
  // A bind mount keeps the device number of what it shows, so only its being a mount root
  // tells it apart from an ordinary folder.
  test::TempDir dir;
  const std::string t = dir / "t";
  test::write_file(t + "/a", 1);
  test::make_dirs(t + "/bound");
  test::write_file(dir / "elsewhere/keep", 1);

  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::bind_mount(dir / "elsewhere", t + "/bound")) return std::string(test::kCannotMount);
    Deleting del;
    test::Failures failures;
    // Chosen itself, and met inside a chosen folder.
    DeleteReport direct = delete_path_checked(t + "/bound", t, del.context());
    failures.check(test::path_exists(dir / "elsewhere/keep"), "chosen itself: entered");
    failures.check(direct.failures.size() == 1 && direct.failures[0].message == kMountedMessage,
                   "chosen itself: not refused as a mount point");
    DeleteReport inside = delete_path_checked(t, dir.path(), del.context());
    failures.check(test::path_exists(dir / "elsewhere/keep"), "met inside: entered");
    failures.check(!test::path_exists(t + "/a"), "met inside: the file beside it was kept");
    failures.check(kept_around_mount(inside, t + "/bound", t),
                   "met inside: not the rows of a folder kept around a mount");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

// The chain is 3000 levels of "d/", about 6000 characters, longer than a path may be on Linux
// (4096). It can only be built and removed relative to open descriptors.
TEST(DeletePathChecked, ChainThousandsOfLevelsDeepWithFewDescriptors) {
  test::TempDir dir;
  constexpr int kDepth = 3000;
  {
    // Deeper than a path may be long: built descriptor by descriptor.
    test::make_dirs(dir / "chain");
    int fd = ::open((dir / "chain").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDepth; ++level) {
      ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
      int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    int file = ::openat(fd, "bottom", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
  }
  // The descriptor limit drops to 64 while the deletion runs. A walk that kept one descriptor open
  // per level would run out long before level 3000.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  Deleting del;
  DeleteReport report = delete_path_checked(dir / "chain", dir.path(), del.context());
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_TRUE(report.failures.empty()) << report.failures[0].message;
  // The chain folder plus 3000 levels gives 3001 folders.
  EXPECT_EQ(report.folders_deleted, static_cast<uint64_t>(kDepth) + 1);
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_FALSE(test::path_exists(dir / "chain"));
}

// b holds exactly 200 files, so the first progress call comes right after b's last file, and b is
// moved at that moment.
TEST(DeletePathChecked, FolderMovedAwayWhileBeingEmptiedStopsTheWalk) {
  test::TempDir dir;
  const std::string t = dir / "t";
  write_files(t + "/a/b", 200);
  Deleting del;
  // Right after b's last file, b is moved out: its ".." is no longer a, so nothing above it
  // may be touched any more.
  del.on_progress = [&](const DeleteProgress&) { std::filesystem::rename(t + "/a/b", dir / "moved"); };

  DeleteReport report = delete_path_checked(t, dir.path(), del.context());
  // b gets changedSinceShown and t gets notEmpty. No folder is removed: b has moved, and a and t
  // are kept above it.
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].path, t + "/a/b");
  EXPECT_EQ(report.failures[0].reason, FailureReason::changedSinceShown);
  EXPECT_EQ(report.failures[0].message, "It was moved while it was being deleted.");
  EXPECT_EQ(report.failures[1].path, t);
  EXPECT_EQ(report.failures[1].reason, FailureReason::notEmpty);
  EXPECT_EQ(report.files_deleted, 200u);
  EXPECT_EQ(report.folders_deleted, 0u);
  EXPECT_TRUE(test::path_exists(dir / "moved"));
  EXPECT_TRUE(test::path_exists(t + "/a"));
}

// Several removals run at once, yet each file's result and row stay at its own place: a
// read-only file and one gone since it was read between files that go. The same pool serves
// a second batch, and a batch of one.
TEST(DeleteFilesAt, ResultsAndRowsFollowTheOrderOfTheFiles) {
  test::TempDir dir;
  const std::string t = dir / "t";
  // The ten entries mix files, a link, two read-only files and one removed after its metadata was
  // read, so rows land in the middle of the batch.
  enum class Kind { file, link, read_only, gone };
  const Kind kinds[] = {Kind::file, Kind::file, Kind::link, Kind::read_only, Kind::file,
                        Kind::gone, Kind::file, Kind::file, Kind::read_only, Kind::file};
  test::write_file(dir / "target", 10);
  std::vector<FileToDelete> files;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const std::string path = t + "/e" + std::to_string(i);
    if (kinds[i] == Kind::link)
      test::make_symlink(dir / "target", path);
    else
      test::write_file(path, 100 * (i + 1));
    if (kinds[i] == Kind::read_only) test::make_read_only(path);
    // The metadata is read before the "gone" entry is removed, so the batch carries metadata for a
    // missing file.
    files.push_back({"e" + std::to_string(i), path, lstat_of(path)});
    if (kinds[i] == Kind::gone) std::filesystem::remove(path);
  }
  // The batch is removed relative to this open folder; the pool is kept for both batches to show
  // it can be reused.
  auto folder = platform::open_dir(t);
  ASSERT_TRUE(folder.ok());
  RemovalPool pool;

  // The first batch holds only e9, a plain file, which is deleted. The second batch holds all ten,
  // so it meets e9 already gone and expects a notFound row for it.
  for (const size_t count : {size_t{1}, std::size(kinds)}) {
    SCOPED_TRACE(count);
    const std::vector<FileToDelete> batch(files.end() - static_cast<std::ptrdiff_t>(count), files.end());
    DeleteReport report;
    const std::vector<FileDeleted> done = delete_files_at(*folder, batch, report, pool);
    ASSERT_EQ(done.size(), count);
    std::vector<std::pair<std::string, FailureReason>> rows, expected_rows;
    uint64_t deleted = 0, bytes = 0;
    for (size_t i = 0; i < count; ++i) {
      // Maps a batch index to its entry: with count 10, i 0 is e0; with count 1, i 0 is e9.
      const size_t k = std::size(kinds) - count + i;
      const bool goes = kinds[k] == Kind::file || kinds[k] == Kind::link;
      // The last file went with the first batch already: the second finds it gone.
      const bool went_before = count > 1 && k == std::size(kinds) - 1;
      EXPECT_EQ(done[i].deleted, goes && !went_before) << batch[i].path;
      if (kinds[k] == Kind::read_only) {
        EXPECT_TRUE(test::path_exists(batch[i].path));
        expected_rows.emplace_back(batch[i].path, FailureReason::readOnly);
      }
      if (kinds[k] == Kind::gone || went_before) expected_rows.emplace_back(batch[i].path, FailureReason::notFound);
      if (done[i].deleted) {
        EXPECT_FALSE(test::path_exists(batch[i].path)) << batch[i].path;
        // A link frees nothing; any other file frees the allocation read before the batch.
        EXPECT_EQ(done[i].bytes, kinds[k] == Kind::link ? 0 : batch[i].meta.allocated) << batch[i].path;
        ++deleted;
        bytes += done[i].bytes;
      }
    }
    for (const DeleteFailure& row : report.failures) rows.emplace_back(row.path, row.reason);
    // The rows must come out in file order even though removals run concurrently.
    EXPECT_EQ(rows, expected_rows);
    EXPECT_EQ(report.files_deleted, deleted);
    EXPECT_EQ(report.bytes_freed, bytes);
  }
  // Deleting the link left its target in place.
  EXPECT_TRUE(test::path_exists(dir / "target"));
}
