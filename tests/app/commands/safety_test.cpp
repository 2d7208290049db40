// What the commands do with paths that other spellings, bytes or depths could confuse:
// every act must reach the folder the user chose and no other.
#include <gtest/gtest.h>

#include <climits>

#include "command_harness.h"
#include "core/platform/fs.h"
#include "support/folder_chain.h"
#include "support/scoped_env.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// Writes `files` (paths below the folder "t" of the harness, `bytes` each), scans that folder
// and returns its path.
std::string scan_files(CommandHarness& h, std::initializer_list<std::string> files, uint64_t bytes) {
  // Each file's folders follow from its path, so "a/b/y" yields folders a and b below t.
  const std::string root = h.dir() / "t";
  for (const std::string& file : files) write_file(root + "/" + file, bytes);
  // After the scan, t is node 0, which child_id lookups start from.
  scan(h, root);
  return root;
}

}  // namespace

// "Build" and "build" are two folders, and "a\\b" is one folder whose name holds a backslash,
// distinct from the nested a/b.
TEST(PathSafety, AMarkOnBuildNeverReachesBuildInLowerCase) {
  CommandHarness h;
  const std::string root = scan_files(h, {"Build/out.o", "build/keep.txt", "a\\b/x", "a/b/y"}, 100);
  const uint32_t upper = child_id(h, 0, "Build");
  const uint32_t lower = child_id(h, 0, "build");
  const uint32_t backslash = child_id(h, 0, "a\\b");
  const uint32_t nested = child_id(h, child_id(h, 0, "a"), "b");

  // Only the upper-case folder and the backslash folder are marked.
  h.ok("set_mark", {{"id", upper}, {"rating", "safe"}});
  h.ok("set_mark", {{"id", backslash}, {"rating", "safe"}});
  // The two look-alikes must show no mark, a default rating source and no user-mark reason.
  for (uint32_t other : {lower, nested}) {
    const json node = h.ok("get_node", {{"id", other}});
    EXPECT_EQ(node["mark"], nullptr) << node["path"];
    EXPECT_EQ(node["ratingSource"], (json{{"kind", "default"}})) << node["path"];
    EXPECT_NE(node["ratingReason"], "You marked this folder.") << node["path"];
  }

  // Only the marked folders are Safe: the others are refused and stay.
  json outcome = h.ok("delete_safe", {{"ids", {lower, nested, upper, backslash}}, {"onProgress", "__CHANNEL__:2"}});
  // The two failures are the unmarked look-alikes, refused as notAllowed; the two marked folders
  // are deleted.
  ASSERT_EQ(outcome["report"]["failures"].size(), 2u);
  for (const json& failure : outcome["report"]["failures"]) EXPECT_EQ(failure["reason"], "notAllowed");
  EXPECT_EQ(outcome["report"]["foldersDeleted"], 2);
  EXPECT_TRUE(path_exists(root + "/build/keep.txt"));
  EXPECT_TRUE(path_exists(root + "/a/b/y"));
  EXPECT_FALSE(path_exists(root + "/Build"));
  EXPECT_FALSE(path_exists(root + "/a\\b"));

  // A new scan of the same folder finds the marks where they were made, and only there.
  write_file(root + "/Build/again.o", 10);
  scan(h, root);
  EXPECT_EQ(h.ok("get_node", {{"id", child_id(h, 0, "Build")}})["mark"], "safe");
  EXPECT_EQ(h.ok("get_node", {{"id", child_id(h, 0, "build")}})["mark"], nullptr);
}

// Two folders whose names differ only in case, with 10 and 20000 bytes, are scanned in turn.
TEST(PathSafety, ScansOfFoldersDifferingOnlyInCaseKeepTheirOwnHistory) {
  CommandHarness h;
  write_file(h.dir() / "CaseDir/f", 10);
  write_file(h.dir() / "casedir/f", 20000);
  scan(h, h.dir() / "CaseDir");
  scan(h, h.dir() / "casedir");
  const json scans = h.ok("list_scans");
  ASSERT_EQ(scans.size(), 2u);
  // The command answers null for these two scans, so they are not treated as two scans of one
  // folder.
  EXPECT_EQ(h.call("compare_scans", {{"a", scans[0]["id"]}, {"b", scans[1]["id"]}}).text, "null");
}

TEST(PathSafety, PathArgumentsHoldingANulAreRefusedBeforeAnythingHappens) {
  CommandHarness h;
  const std::string root = h.dir() / "t";
  write_text(root + "/a/one.txt", "same");
  write_text(root + "/b/two.txt", "same");
  write_file(h.dir() / "other/x", 10);
  scan(h, root);
  const json before = h.ok("get_summary");
  // Built with an explicit length of 1, since a string made from "\0" alone would be empty.
  const std::string nul("\0", 1);

  // Each case names the argument key that the refusal must cite.
  const struct {
    const char* command;
    json args;
    const char* key;
  } cases[] = {
      {"start_scan", {{"root", h.dir() / "other" + nul + "/../t"}, {"onProgress", "__CHANNEL__:3"}}, "root"},
      {"find_dupes", {{"root", root + nul + "x"}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:4"}}, "root"},
      {"delete_file", {{"id", child_id(h, 0, "a")}, {"name", "one.txt" + nul}}, "name"},
      {"reveal", {{"id", 0}, {"file", "a" + nul + "b"}}, "file"},
      {"uninstall_app", {{"id", "x"}, {"removeApp", false}, {"leftovers", {root + nul}}}, "leftovers"},
  };
  for (const auto& c : cases) {
    // The refusal text names both the argument and the command, for example "invalid args `root`
    // for command `start_scan`: ...".
    EXPECT_EQ(h.failure(c.command, c.args), std::string("invalid args `") + c.key + "` for command `" + c.command +
                                                "`: a path cannot contain a NUL character");
  }
  // Only the earlier scan is listed: the refused scan started nothing and saved nothing.
  EXPECT_EQ(h.ok("list_scans").size(), 1u);  // nothing was scanned or saved
  EXPECT_EQ(h.ok("get_summary"), before);
  EXPECT_TRUE(path_exists(root + "/a/one.txt"));
  // The launcher recorded no reveal.
  EXPECT_TRUE(h.launcher().shown.empty());
  // find_dupes was refused, so no duplicate result exists and deleting from one still asks for a
  // duplicate scan first.
  EXPECT_EQ(h.failure("delete_dupes", {{"selections", {{0, 0}}}, {"resultId", 1}}), "Run a duplicate scan first.");
}

TEST(PathSafety, ADuplicateChoiceWithARepeatedKeyDeletesNothing) {
  CommandHarness h;
  const std::string root = h.dir() / "d";
  write_text(root + "/a/one.txt", "first content");
  write_text(root + "/b/one.txt", "first content");
  write_text(root + "/a/two.txt", "second content!");
  write_text(root + "/b/two.txt", "second content!");
  // Two pairs of files with the same content give two groups.
  json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:5"}});
  ASSERT_EQ(found["groups"].size(), 2u);

  // The request is sent as raw text because a json object cannot hold a repeated key: the first
  // choice repeats "group", the second repeats "index".
  for (const char* choice : {R"({"group":0,"index":0,"group":1})", R"({"index":1,"group":0,"index":0})"}) {
    const Answer a = h.call_text("delete_dupes", std::string(R"({"selections":[)") + choice + "],\"resultId\":" + found["resultId"].dump() + "}");
    EXPECT_FALSE(a.ok) << choice;
    // find(...) == 0 checks that the text starts with the duplicate-field refusal for
    // `selections`.
    EXPECT_EQ(a.text.find("invalid args `selections` for command `delete_dupes`: duplicate field `"), 0u) << a.text;
  }
  // Both rejected choices left all four files in place.
  for (const char* file : {"/a/one.txt", "/b/one.txt", "/a/two.txt", "/b/two.txt"}) EXPECT_TRUE(path_exists(root + file));
}

// The same folder twice in one request is deleted once, and nothing says it failed.
TEST(PathSafety, AFolderChosenTwiceIsDeletedOnceWithoutAFailureRow) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  write_file(root + "/cache/a.bin", 4096);
  write_file(root + "/other.bin", 4096);
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache");
  h.ok("set_mark", {{"id", cache}, {"rating", "safe"}});
  // The same marked id twice: the second entry must neither delete again nor add a failure row.
  const json report = h.ok("delete_safe", {{"ids", {cache, cache}}, {"onProgress", "__CHANNEL__:2"}})["report"];
  EXPECT_FALSE(path_exists(root + "/cache"));
  EXPECT_TRUE(report["failures"].empty()) << report.dump();
  EXPECT_EQ(report["foldersDeleted"], 1) << report.dump();
}

// "host:" is a file at the top of t, and "backup:" is a folder holding old.
TEST(PathSafety, NamesEndingInAColonAreOrdinaryNames) {
  CommandHarness h;
  const std::string root = scan_files(h, {"host:", "backup:/old"}, 10);
  json file = h.ok("delete_file", {{"id", 0}, {"name", "host:"}});
  EXPECT_EQ(file["report"]["failures"], json::array());
  EXPECT_EQ(file["report"]["filesDeleted"], 1);
  const uint32_t backup = child_id(h, 0, "backup:");
  h.ok("set_mark", {{"id", backup}, {"rating", "safe"}});
  json folder = h.ok("delete_safe", {{"ids", {backup}}, {"onProgress", "__CHANNEL__:6"}});
  EXPECT_EQ(folder["report"]["failures"], json::array());
  EXPECT_EQ(folder["report"]["foldersDeleted"], 1);
  EXPECT_FALSE(path_exists(root + "/host:"));
  EXPECT_FALSE(path_exists(root + "/backup:"));
}

// Twenty-four levels of 200-character names give a path past PATH_MAX, so each step must work on a
// path no single system call could be given.
TEST(PathSafety, FoldersDeeperThanAPathMayBeLongAreListedRevealedAndDeletedFrom) {
  CommandHarness h;
  const std::string root = h.dir() / "t";
  constexpr int kLevels = 24;
  make_dirs(root);
  FolderChain chain(root, kLevels, std::string(200, 'd'));  // about 4.8 KB of path
  ASSERT_GT(chain.path().size(), static_cast<size_t>(PATH_MAX));
  ASSERT_NO_THROW(chain.write_bottom("big.bin", 5000));
  ASSERT_NO_THROW(chain.write_bottom("small.txt", 10));
  const json summary = scan(h, root);
  EXPECT_EQ(summary["totalFiles"], 2);
  uint32_t deepest = 0;
  // Descends by name one level at a time from node 0 down to the bottom folder of the chain.
  for (int i = 0; i < kLevels; ++i) deepest = child_id(h, deepest, std::string(200, 'd'));

  const json files = h.ok("list_files", {{"id", deepest}});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], "big.bin");

  // reveal answers null on success, and the launcher keeps the path it was asked to show.
  EXPECT_EQ(h.call("reveal", {{"id", deepest}, {"file", "small.txt"}}).text, "null");
  ASSERT_EQ(h.launcher().shown.size(), 1u);
  EXPECT_TRUE(h.launcher().shown[0].ends_with("/small.txt"));

  const json deleted = h.ok("delete_file", {{"id", deepest}, {"name", "big.bin"}});
  EXPECT_EQ(deleted["report"]["failures"], json::array());
  EXPECT_EQ(deleted["report"]["filesDeleted"], 1);
  EXPECT_GT(deleted["report"]["bytesFreed"].get<uint64_t>(), 0u);
  EXPECT_FALSE(chain.bottom_has("big.bin"));
  // The summary sent back after the delete already counts one file fewer.
  EXPECT_EQ(deleted["summary"]["totalFiles"], 1);

  // The bottom folder, still holding small.txt, is marked and deleted: one file and one folder go.
  h.ok("set_mark", {{"id", deepest}, {"rating", "safe"}});
  const json safe = h.ok("delete_safe", {{"ids", {deepest}}, {"onProgress", "__CHANNEL__:7"}});
  EXPECT_EQ(safe["report"]["failures"], json::array());
  EXPECT_EQ(safe["report"]["filesDeleted"], 1);
  EXPECT_EQ(safe["report"]["foldersDeleted"], 1);
}

// The names "x\xff" and "x\xfe" are not valid UTF-8.
TEST(PathSafety, AFolderWhoseNameIsNotValidTextIsNeitherMarkedNorConfusedWithItsTwin) {
  CommandHarness h;
  scan_files(h, {"x\xff/a", "x\xfe/b"}, 10);
  json page = h.ok("get_children", {{"id", 0}, {"sort", "name"}, {"dir", "asc"}, {"offset", 0}, {"limit", 10}});
  ASSERT_EQ(page["items"].size(), 2u);
  const uint32_t first = page["items"][0]["id"];
  const uint32_t second = page["items"][1]["id"];
  // Both show as "x\uFFFD": a mark stored under that text would reach the other one.
  EXPECT_EQ(h.failure("set_mark", {{"id", first}, {"rating", "safe"}}).rfind(
                "database error: a folder whose path is not valid UTF-8 cannot be marked: ", 0),
            0u);
  // Neither twin holds a mark after the refusal.
  EXPECT_EQ(h.ok("get_node", {{"id", first}})["mark"], nullptr);
  EXPECT_EQ(h.ok("get_node", {{"id", second}})["mark"], nullptr);
}

TEST(PathSafety, AFileIsDeletedByTheRealBytesOfTheNameTheListShowed) {
  CommandHarness h;
  // In two, "caf\xe9.txt" holds a lone Latin-1 byte while the other name holds the real UTF-8
  // encoding of U+FFFD, so both show as the same text.
  const std::string root =
      scan_files(h, {"one/caf\xe9.txt", "one/back\\slash", "two/caf\xe9.txt", "two/caf\xef\xbf\xbd.txt"}, 10);
  const uint32_t one = child_id(h, 0, "one"), two = child_id(h, 0, "two");

  // Each name the list shows in one, backslash included, must lead to its file's real bytes.
  for (const json& file : h.ok("list_files", {{"id", one}})) {
    const json deleted = h.ok("delete_file", {{"id", one}, {"name", file["name"]}});
    EXPECT_EQ(deleted["report"]["failures"], json::array()) << file["name"];
    EXPECT_EQ(deleted["report"]["filesDeleted"], 1) << file["name"];
  }
  EXPECT_EQ(h.ok("list_files", {{"id", one}}), json::array());

  // Both show the same text: neither is deleted in place of the other.
  const json files = h.ok("list_files", {{"id", two}});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], files[1]["name"]);
  // The shown name matches two files, so the delete is refused as notAllowed and both stay.
  const json refused = h.ok("delete_file", {{"id", two}, {"name", files[0]["name"]}});
  EXPECT_EQ(refused["report"]["filesDeleted"], 0);
  ASSERT_EQ(refused["report"]["failures"].size(), 1u);
  EXPECT_EQ(refused["report"]["failures"][0]["reason"], "notAllowed");
  EXPECT_TRUE(path_exists(root + "/two/caf\xe9.txt"));
  EXPECT_TRUE(path_exists(root + "/two/caf\xef\xbf\xbd.txt"));
}

TEST(PathSafety, AFolderOnAnotherVolumeIsNeitherListedNorDeletedFrom) {
  CommandHarness h;
  const std::string root = scan_files(h, {"mnt/file.txt"}, 10);
  const uint32_t mnt = child_id(h, 0, "mnt");
  // As the walk marks a mount point it did not enter.
  (**h.state().scan.write()).nodes[mnt].issue = static_cast<uint8_t>(ScanIssue::otherVolume);

  // A folder flagged as another volume cannot be listed, and a delete inside it fails as guarded.
  EXPECT_EQ(h.failure("list_files", {{"id", mnt}}), "That folder is another volume, which the scan did not enter.");
  const json refused = h.ok("delete_file", {{"id", mnt}, {"name", "file.txt"}});
  EXPECT_EQ(refused["report"]["filesDeleted"], 0);
  ASSERT_EQ(refused["report"]["failures"].size(), 1u);
  EXPECT_EQ(refused["report"]["failures"][0]["reason"], "guarded");
  EXPECT_TRUE(path_exists(root + "/mnt/file.txt"));
}

// A dotfile manager turns ~/.config into a link to its own folder while the program runs: the
// real settings folder is protected from the next delete on, though the link did not exist at
// start, and is kept when the user deletes it from a scan of the dotfiles.
TEST(PathSafety, ASettingsFolderLinkedAfterStartIsProtectedAtItsRealPlace) {
  TempDir dir;
  const std::string home = dir / "home", dotfiles = dir / "dotfiles";
  make_dirs(home);
  write_file(dotfiles + "/config/app/settings", 100);
  // HOME points into the temp folder and the two XDG variables are unset, so the settings folder
  // can only be found as HOME/.config.
  ScopedEnv home_env("HOME", home), config_env("XDG_CONFIG_HOME", std::nullopt),
      data_env("XDG_DATA_HOME", std::nullopt);
  CommandHarness h;
  scan(h, dotfiles);
  // The link is made after the harness starts and after the scan, so the protection must be worked
  // out at delete time.
  make_symlink(dotfiles + "/config", home + "/.config");

  const uint32_t config = child_id(h, 0, "config");
  h.ok("set_mark", {{"id", config}, {"rating", "safe"}});
  const json report = h.ok("delete_safe", {{"ids", {config}}, {"onProgress", "__CHANNEL__:2"}})["report"];
  // The real folder behind the link is still protected, so its settings file stays.
  EXPECT_TRUE(path_exists(dotfiles + "/config/app/settings"));
  ASSERT_EQ(report["failures"].size(), 1u) << report.dump();
  EXPECT_EQ(report["failures"][0]["reason"], "guarded");
}

// The history file lies in a folder the user scans and marks Safe: neither that folder nor the
// file itself is deleted from under SQLite, and the history still answers afterwards.
TEST(PathSafety, TheHistoryFileAndAFolderHoldingItAreNeverDeleted) {
  // Scanning the harness directory itself takes in the history file halvex.db, and node 0 is
  // marked Safe.
  CommandHarness h;
  write_file(h.dir() / "junk/file.bin", 100);
  scan(h, h.dir().path());
  h.ok("set_mark", {{"id", 0}, {"rating", "safe"}});

  // Deleting the whole scanned folder is refused as guarded because it holds the history file.
  const json folder = h.ok("delete_safe", {{"ids", {0}}, {"onProgress", "__CHANNEL__:2"}})["report"];
  ASSERT_EQ(folder["failures"].size(), 1u) << folder.dump();
  EXPECT_EQ(folder["failures"][0]["reason"], "guarded");
  // The history file is also refused as guarded when asked for by name.
  const json file = h.ok("delete_file", {{"id", 0}, {"name", "halvex.db"}})["report"];
  ASSERT_EQ(file["failures"].size(), 1u) << file.dump();
  EXPECT_EQ(file["failures"][0]["reason"], "guarded");

  EXPECT_TRUE(path_exists(h.dir() / "halvex.db"));
  // The history still answers with the one saved scan.
  EXPECT_EQ(h.ok("list_scans", json::object()).size(), 1u);
}
