#include <gtest/gtest.h>

#include "app/apps/installed_apps.h"
#include "app/apps/reveal.h"
#include "support/temp_dir.h"

using namespace halvex;
using namespace halvex::apps;

namespace {
UninstallEntry entry(std::string name, std::optional<std::string> publisher) {
  UninstallEntry e;
  e.id = "HKCU\\x";
  e.name = std::move(name);
  e.publisher = std::move(publisher);
  e.uninstall_string = "true";
  return e;
}
}  // namespace

TEST(Leftovers, CandidatesInOrderAcrossBases) {
  test::TempDir dir;
  const std::string roaming = dir / "roaming", local = dir / "local";
  test::write_file(roaming + "/Foo/settings", 10);
  test::write_file(local + "/Acme/Foo/cache", 5000);
  test::make_dirs(roaming + "/Acme");  // the publisher's folder itself is never a leftover
  auto found = find_leftovers(entry("Foo", "Acme"), {roaming, local});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (Leftover{roaming + "/Foo", 4096, true}));
  EXPECT_EQ(found[1], (Leftover{local + "/Acme/Foo", 8192, true}));

  // Identical bases: each leftover once.
  EXPECT_EQ(find_leftovers(entry("Foo", "Acme"), {roaming, roaming + "/"}).size(), 1u);
}

TEST(Leftovers, NamesThatAreNotOneFolderNameGiveNoCandidate) {
  test::TempDir dir;
  const std::string base = dir / "base";
  test::make_dirs(base + "/Foo");
  test::make_dirs(dir / "Foo");
  test::make_dirs(base + "/Acme/Foo");
  struct Case {
    std::string name;
    std::optional<std::string> publisher;
    size_t count;
  };
  const Case cases[] = {{"../Foo", std::nullopt, 0}, {"..\\Foo", std::nullopt, 0}, {"C:", std::nullopt, 0},
                        {"..", std::nullopt, 0},     {".", std::nullopt, 0},       {"Foo", "../Acme", 1},
                        {"Foo", "Acme", 2},          {"Foo", std::nullopt, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(find_leftovers(entry(c.name, c.publisher), {base}).size(), c.count) << c.name;
}

TEST(Leftovers, FilesCountTheirAllocationAndLinksAreSkipped) {
  test::TempDir dir;
  test::write_file(dir / "FileApp", 1);
  test::make_dirs(dir / "target");
  test::make_symlink(dir / "target", dir / "LinkApp");
  auto file = find_leftovers(entry("FileApp", std::nullopt), {dir.path()});
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0], (Leftover{dir / "FileApp", 4096, false}));
  EXPECT_TRUE(find_leftovers(entry("LinkApp", std::nullopt), {dir.path()}).empty());
}

TEST(FolderSize, SumsTheWholeSubtreeWithoutFollowingLinks) {
  test::TempDir dir;
  test::write_file(dir / "f/a", 5000);
  test::write_file(dir / "f/sub/deeper/b", 1);
  test::write_file(dir / "outside", 100000);
  test::make_symlink(dir / "outside", dir / "f/link");
  test::make_symlink(dir.path(), dir / "f/sub/loop");
  EXPECT_EQ(folder_size(dir / "f"), 8192u + 4096u);
  EXPECT_EQ(folder_size(dir / "missing"), 0u);
}

TEST(FolderSize, DeepChainDoesNotExhaustTheStack) {
  test::TempDir dir;
  std::string path = dir.path();
  for (int i = 0; i < 300; ++i) path += "/d";  // about 600 bytes: within PATH_MAX, deep enough
  test::write_file(path + "/leaf", 1);
  EXPECT_EQ(folder_size(dir.path()), 4096u);
}

namespace {
struct RecordingLauncher : Launcher {
  bool file_manager = false;
  mutable std::vector<std::vector<std::string>> spawned;
  mutable std::vector<std::string> shown;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override { return 0u; }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>& argv) const override {
    spawned.push_back(argv);
    return Unit{};
  }
  bool show_items(const std::string& uri) const override {
    shown.push_back(uri);
    return file_manager;
  }
};
}  // namespace

TEST(Reveal, AsksTheFileManagerElseOpensTheFolder) {
  RecordingLauncher with_fm;
  with_fm.file_manager = true;
  ASSERT_TRUE(reveal_in_explorer("/data/a b.txt", with_fm).ok());
  EXPECT_EQ(with_fm.shown, std::vector<std::string>{"file:///data/a%20b.txt"});
  EXPECT_TRUE(with_fm.spawned.empty());

  RecordingLauncher without_fm;
  ASSERT_TRUE(reveal_in_explorer("/data/a b.txt", without_fm).ok());
  ASSERT_EQ(without_fm.spawned.size(), 1u);
  EXPECT_EQ(without_fm.spawned[0], (std::vector<std::string>{"xdg-open", "/data"}));
  EXPECT_EQ(file_uri("/x/\xC3\xA9\"%"), "file:///x/%C3%A9%22%25");
}
