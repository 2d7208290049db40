/*
 * Exercises the platform layer on Linux. FolderListing reports each entry's kind, size, time,
 * device and error without following links, and stays_on_volume decides whether a walk enters,
 * counts or skips an entry. The open helpers refuse links and anything that is not a regular file.
 * Tests that need a non-root caller hand the temp folder to an unprivileged user and read back a
 * lambda's return code. The remaining cases cover errno mapping, removal, positioned reads, path
 * helpers and XDG folder lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>

#include "core/platform/env.h"
#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"
#include "core/platform/volume_rule.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace halvex;
using namespace halvex::platform;

namespace {
// Lists every entry into a map keyed by name. After the loop, each entry's name is reassigned from
// the caller-owned names map, so the returned entries take their names from storage that outlives
// the listing.
std::map<std::string, ListedEntry> list_all(const std::string& path, std::map<std::string, std::string>& names) {
  auto fd = open_dir(path);
  EXPECT_TRUE(fd.ok());
  FolderListing listing(*fd);
  std::map<std::string, ListedEntry> out;
  ListedEntry e;
  // next fills e and returns false at the end or on failure; error() is checked afterwards to tell
  // the two apart.
  while (listing.next(e)) {
    std::string n(e.name);
    names[n] = n;
    out[n] = e;
  }
  EXPECT_FALSE(listing.error().has_value());
  for (auto& [n, entry] : out) entry.name = names[n];
  return out;
}
}  // namespace

TEST(Listing, KindsSizesAndLinksNeverFollowed) {
  test::TempDir dir;
  test::write_file(dir / "f.bin", 5000);
  test::make_dirs(dir / "sub");
  test::write_file(dir / "sub/big", 100000);
  test::make_symlink(dir / "sub", dir / "dirlink");
  test::make_symlink(dir / "f.bin", dir / "filelink");
  test::make_symlink(dir / "gone", dir / "dangling");

  std::map<std::string, std::string> names;
  auto entries = list_all(dir.path(), names);
  // Five entries are expected: the file, the folder and three links, one of them dangling. The
  // 100000-byte file inside sub is not listed.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries["f.bin"].kind, EntryKind::file);
  EXPECT_EQ(entries["f.bin"].size, 5000u);
  EXPECT_TRUE(entries["f.bin"].modified.has_value());
  EXPECT_EQ(entries["sub"].kind, EntryKind::folder);
  // A link's kind comes from the link itself, not from its target, so even the dangling one is
  // reported as a link.
  EXPECT_EQ(entries["dirlink"].kind, EntryKind::link);
  EXPECT_EQ(entries["filelink"].kind, EntryKind::link);
  EXPECT_EQ(entries["dangling"].kind, EntryKind::link);
  for (auto& [n, e] : entries) EXPECT_FALSE(e.error.has_value()) << n;

  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  // sub is on the same filesystem as the temp folder, so its device must equal the one stat
  // reports for that folder.
  EXPECT_EQ(entries["sub"].device, st.st_dev);
}

TEST(VolumeRule, EntersAndCountsOnlyWhatIsOnTheWalksOwnVolume) {
  constexpr uint64_t root = 7, other = 8;
  struct Case {
    EntryKind kind;
    uint64_t device;
    bool mount_root;
    OnVolume expected;
  };
  // Only a folder or file on the root's device that is not itself a mount root is entered or
  // counted; another device, a mount root or a link is skipped.
  const Case cases[] = {
      {EntryKind::folder, root, false, OnVolume::enter},  {EntryKind::file, root, false, OnVolume::count},
      {EntryKind::folder, other, false, OnVolume::skip},  {EntryKind::file, other, false, OnVolume::skip},
      {EntryKind::folder, root, true, OnVolume::skip},    {EntryKind::file, root, true, OnVolume::skip},
      {EntryKind::link, root, false, OnVolume::skip},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stays_on_volume(c.kind, c.device, c.mount_root, root), c.expected)
        << static_cast<int>(c.kind) << " device " << c.device << " mount root " << c.mount_root;
}

TEST(Listing, OpenAtRefusesALinkInPlaceOfAFolder) {
  test::TempDir dir;
  test::make_dirs(dir / "real");
  test::make_symlink(dir / "real", dir / "link");
  auto parent = open_dir(dir.path());
  ASSERT_TRUE(parent.ok());
  EXPECT_TRUE(open_dir_at(*parent, "real").ok());
  auto through_link = open_dir_at(*parent, "link");
  ASSERT_FALSE(through_link.ok());
  // Either errno is accepted for the refusal to open through a link.
  EXPECT_TRUE(through_link.error().code == ELOOP || through_link.error().code == ENOTDIR);
}

TEST(Listing, UnreadableFolderIsRefusedForAnUnprivilegedUser) {
  test::TempDir dir;
  test::make_dirs(dir / "locked");
  test::write_file(dir / "locked/x", 10);
  test::hand_to_unprivileged(dir.path());
  ::chmod((dir / "locked").c_str(), 0);
  const std::string locked = dir / "locked";
  // The lambda returns 0 when every check passed; any other value identifies the first check that
  // failed.
  int rc = test::run_unprivileged([&] {
    auto fd = open_dir(locked);
    if (fd.ok()) return 1;
    if (fd.error().kind() != ErrorKind::permissionDenied) return 2;
    if (fd.error().text() != "Permission denied (os error 13)") return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(Listing, EntryWhoseMetadataCannotBeReadIsFlagged) {
  // A folder readable but not searchable lists its names, yet every fstatat fails.
  test::TempDir dir;
  test::make_dirs(dir / "noexec");
  test::write_file(dir / "noexec/a", 10);
  test::hand_to_unprivileged(dir.path());
  ::chmod((dir / "noexec").c_str(), 0444);
  const std::string folder = dir / "noexec";
  int rc = test::run_unprivileged([&] {
    auto fd = open_dir(folder);
    if (!fd.ok()) return 1;
    FolderListing listing(*fd);
    ListedEntry e;
    int seen = 0;
    while (listing.next(e)) {
      ++seen;
      // The entry is still returned and carries its own error instead of ending the listing.
      if (e.name != "a" || !e.error || e.error->kind() != ErrorKind::permissionDenied) return 3;
    }
    return seen == 1 ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
}

TEST(ErrorKinds, MapErrnoToKinds) {
  struct Case {
    int code;
    ErrorKind kind;
  };
  // Both ENOENT and ENOTDIR count as not found, and EEXIST is grouped with ENOTEMPTY, which rmdir
  // may also report for a non-empty folder.
  const Case cases[] = {{ENOENT, ErrorKind::notFound},          {ENOTDIR, ErrorKind::notFound},
                        {EACCES, ErrorKind::permissionDenied},  {EPERM, ErrorKind::permissionDenied},
                        {ENOTEMPTY, ErrorKind::notEmpty},       {EEXIST, ErrorKind::notEmpty},
                        {EBUSY, ErrorKind::inUse},              {ETXTBSY, ErrorKind::inUse},
                        {EIO, ErrorKind::other},                {ELOOP, ErrorKind::other}};
  for (auto c : cases) EXPECT_EQ(OsError{c.code}.kind(), c.kind) << c.code;
  // The text is the system message followed by the errno number, 39 for ENOTEMPTY on Linux.
  EXPECT_EQ(OsError{ENOTEMPTY}.text(), "Directory not empty (os error 39)");
}

TEST(Removal, FilesAndEmptyFolders) {
  test::TempDir dir;
  test::write_file(dir / "d/f", 3);
  // remove_empty_dir refuses a folder that still holds a file; it succeeds once the file is gone,
  // and a second remove_file reports not found.
  auto not_empty = remove_empty_dir(dir / "d");
  ASSERT_FALSE(not_empty.ok());
  EXPECT_EQ(not_empty.error().kind(), ErrorKind::notEmpty);
  EXPECT_TRUE(remove_file(dir / "d/f").ok());
  EXPECT_TRUE(remove_empty_dir(dir / "d").ok());
  EXPECT_EQ(remove_file(dir / "d/f").error().kind(), ErrorKind::notFound);
}

TEST(Reading, ChunksFromAnOffset) {
  test::TempDir dir;
  test::write_text(dir / "t", "0123456789");
  auto fd = open_file_read(dir / "t");
  ASSERT_TRUE(fd.ok());
  std::vector<uint8_t> buf(4);
  // Asking for 4 bytes at offset 8 of a 10-byte file returns the 2 that remain, not an error.
  auto n = read_at(*fd, 8, buf);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(buf[0], '8');
  EXPECT_EQ(buf[1], '9');
}

TEST(Reading, OnlyARegularFileIsOpenedInPlace) {
  test::TempDir dir;
  test::write_text(dir / "file", "content");
  test::make_symlink(dir / "file", dir / "link");
  test::make_dirs(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);  // with no writer: a blocking open would wait
  auto folder = open_dir(dir.path());
  ASSERT_TRUE(folder.ok());

  auto file = open_regular_file_at(*folder, "file");
  ASSERT_TRUE(file.ok());
  std::vector<uint8_t> buf(16);
  EXPECT_EQ(read_at(*file, 0, buf).value(), 7u);
  // Callers tell a link from anything else that is no regular file by these questions.
  struct Refused {
    const char* name;
    int code;
    bool link;
    bool not_regular;
  };
  // A link fails with ELOOP and is_link, a folder or FIFO fails with EINVAL and
  // is_not_regular_file, and a missing name is neither. Reaching these checks at all shows the
  // FIFO open did not block.
  const Refused refused[] = {{"link", ELOOP, true, false},
                             {"folder", EINVAL, false, true},
                             {"fifo", EINVAL, false, true},
                             {"none", ENOENT, false, false}};
  for (const Refused& r : refused) {
    auto opened = open_regular_file_at(*folder, r.name);
    ASSERT_FALSE(opened.ok()) << r.name;
    EXPECT_EQ(opened.error().code, r.code) << r.name;
    EXPECT_EQ(opened.error().is_link(), r.link) << r.name;
    EXPECT_EQ(opened.error().is_not_regular_file(), r.not_regular) << r.name;
  }
}

TEST(Paths, JoinParentAndName) {
  EXPECT_EQ(join_path("/", "a"), "/a");
  EXPECT_EQ(join_path("/x", "a"), "/x/a");
  EXPECT_EQ(join_path("/x/", "a"), "/x/a");
  EXPECT_EQ(parent_path("/x/a"), "/x");
  // A top-level entry's parent is the root, and the root itself has no parent.
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_EQ(parent_path("/"), "");
  EXPECT_EQ(file_name("/x/a/"), "a");
}

TEST(KnownFolders, FollowXdgVariablesAndHome) {
  // The test changes process-wide environment variables, then restores HOME and clears
  // XDG_CONFIG_HOME at the end.
  std::string old_home = env_var("HOME").value_or("");
  ::setenv("HOME", "/home/tester", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(profile_dir(), "/home/tester");
  EXPECT_EQ(roaming_data_dir(), "/cfg");
  // With XDG_DATA_HOME unset, the local data folder falls back to .local/share under HOME.
  EXPECT_EQ(local_data_dir(), "/home/tester/.local/share");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(roaming_data_dir(), "/home/tester/.config");
  // environment_block yields name/value pairs of the current environment, so the HOME set above
  // must appear among them.
  auto block = environment_block();
  EXPECT_TRUE(std::any_of(block.begin(), block.end(),
                          [](auto& kv) { return kv.first == "HOME" && kv.second == "/home/tester"; }));
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", old_home.c_str(), 1);
}
