/*
 * Tests list_folder_files, which lists one folder's entries other than subfolders as FileEntry
 * records: a name, the allocated bytes, an optional modified time and a link_or_mount flag.
 * Entries are sorted by size, largest first, then by name bytes, and links of every kind count as
 * zero bytes. Only errors of the folder itself fail the call. The path is opened without following
 * a link on the way, even when it is longer than PATH_MAX.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "core/scan/file_list.h"
#include "support/folder_chain.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace halvex;
namespace t = halvex::test;

namespace {

std::vector<std::string> names(const std::vector<FileEntry>& files) {
  std::vector<std::string> out;
  for (const FileEntry& f : files) out.push_back(f.name);
  return out;
}

}  // namespace

TEST(ListFolderFiles, SortedBySizeThenNameBytes) {
  t::TempDir dir;
  // Sizes far enough apart to keep their order on disk with blocks of up to 64 KiB; the small
  // files all take one block.
  t::write_file(dir / "b", 3 * 65536 + 1);
  t::write_file(dir / "a", 2 * 65536);
  t::write_file(dir / "c", 1);
  t::write_file(dir / "abc", 10);
  t::write_file(dir / "ab", 10);
  t::write_file(dir / "Z", 10);
  t::write_file(dir / "empty", 0);
  t::write_file(dir / "sub/inside", 100000);  // subfolders are not listed

  auto files = list_folder_files(dir.path());
  ASSERT_TRUE(files);
  // Z, ab, abc and c each fill one block, so they tie on size and sort by byte value: "Z" (0x5A)
  // comes before lower case, and "ab" before "abc".
  EXPECT_EQ(names(*files), (std::vector<std::string>{"b", "a", "Z", "ab", "abc", "c", "empty"}));
  EXPECT_EQ(files->at(0).bytes, t::allocated_bytes(dir / "b"));  // as allocated, not its length
  EXPECT_EQ(files->at(1).bytes, t::allocated_bytes(dir / "a"));
  EXPECT_EQ(files->at(2).bytes, t::allocated_bytes(dir / "Z"));
  EXPECT_EQ(files->back().bytes, 0u);
  for (const FileEntry& f : *files) EXPECT_FALSE(f.link_or_mount) << f.name;
}

TEST(ListFolderFiles, LinksOfEveryKindAreZeroByteEntries) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(dir / "elsewhere/big", 50000);
  t::make_dirs(root);
  t::make_symlink(dir / "elsewhere", root + "/to_folder");
  t::make_symlink(dir / "elsewhere/big", root + "/to_file");
  t::make_symlink(dir / "nothing", root + "/dangling");

  auto files = list_folder_files(root);
  ASSERT_TRUE(files);
  // Each link counts zero bytes, so the three tie and sort by name alone.
  EXPECT_EQ(names(*files), (std::vector<std::string>{"dangling", "to_file", "to_folder"}));
  for (const FileEntry& f : *files) {
    EXPECT_TRUE(f.link_or_mount) << f.name;
    EXPECT_EQ(f.bytes, 0u) << f.name;
  }
}

TEST(ListFolderFiles, ModifiedTimes) {
  t::TempDir dir;
  t::write_file(dir / "epoch", 1);
  t::write_file(dir / "before", 2);
  t::write_file(dir / "later", 3);
  t::make_symlink(dir / "later", dir / "link");
  t::set_mtime(dir / "epoch", 0);
  t::set_mtime(dir / "before", -1);
  t::set_mtime(dir / "later", 1700000000);
  t::set_mtime(dir / "link", 1600000000);  // the link's own time, not its target's

  auto files = list_folder_files(dir.path());
  ASSERT_TRUE(files);
  std::map<std::string, std::optional<uint64_t>> modified;
  for (const FileEntry& f : *files) modified[f.name] = f.modified;
  EXPECT_EQ(modified.at("epoch"), 0u);
  // A time before the epoch has no unsigned value and comes back as nullopt, while the epoch
  // itself is 0.
  EXPECT_EQ(modified.at("before"), std::nullopt);
  EXPECT_EQ(modified.at("later"), 1700000000u);
  EXPECT_EQ(modified.at("link"), 1600000000u);
}

TEST(ListFolderFiles, NamesAsLossyText) {
  t::TempDir dir;
  t::write_file(dir / "r\xE9sum\xE9", 1);
  auto files = list_folder_files(dir.path());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  // Each byte that isn't valid UTF-8 becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(files->at(0).name, "r\xEF\xBF\xBDsum\xEF\xBF\xBD");
}

TEST(ListFolderFiles, ErrorsOfTheFolderItself) {
  t::TempDir dir;
  t::write_file(dir / "file", 1);
  t::make_dirs(dir / "empty");
  auto missing = list_folder_files(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), platform::ErrorKind::notFound);
  auto not_folder = list_folder_files(dir / "file");
  ASSERT_FALSE(not_folder);
  // A path to a file fails with the system's text for ENOTDIR rather than giving an empty list.
  EXPECT_EQ(not_folder.error().text(), "Not a directory (os error 20)");
  auto empty = list_folder_files(dir / "empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ListFolderFiles, AFolderThatCanBeListedButNotEnteredAnswersThePermissionError) {
  t::TempDir dir;
  t::write_file(dir / "shut/a", 10);
  t::write_file(dir / "shut/b", 10);
  t::write_file(dir / "open/a", 10);
  ::chmod((dir / "shut").c_str(), 0444);  // r--: names readable, entries not reachable
  t::hand_to_unprivileged(dir.path());
  // The lambda's 1 or 2 tells which of the two checks failed.
  const int status = t::run_unprivileged([&] {
    auto shut = list_folder_files(dir / "shut");
    if (shut || shut.error().text() != "Permission denied (os error 13)") return 1;
    auto open = list_folder_files(dir / "open");
    return open && open->size() == 1 ? 0 : 2;
  });
  ::chmod((dir / "shut").c_str(), 0755);
  EXPECT_EQ(status, 0);
}

TEST(ListFolderFiles, AFolderDeeperThanAPathMayBeLong) {
  t::TempDir dir;
  // 20 levels of 250-byte names plus slashes come to over 5,000 bytes, beyond PATH_MAX.
  t::FolderChain chain(dir.path(), 20, std::string(250, 'n'));
  ASSERT_NO_THROW(chain.write_bottom("bottom.txt", 0));
  const std::string deep = chain.path();
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  auto files = list_folder_files(deep);
  ASSERT_TRUE(files) << files.error().text();
  EXPECT_EQ(names(*files), std::vector<std::string>{"bottom.txt"});
}

TEST(ListFolderFiles, ALinkOnTheWayIsNotFollowed) {
  t::TempDir dir;
  t::write_file(dir / "real/inner/f", 10);
  t::make_symlink(dir / "real", dir / "link");
  auto through_link = list_folder_files(dir / "link/inner");
  ASSERT_FALSE(through_link);
  // A symlink used as a middle part of the path makes the open fail with ELOOP instead of being
  // followed.
  EXPECT_EQ(through_link.error().code, ELOOP);
}
