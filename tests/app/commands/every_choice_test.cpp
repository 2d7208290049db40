// Every folder or file the user chose is deleted or named in the report with a true reason,
// and nothing the user did not choose goes with it.
#include <gtest/gtest.h>

#include "command_harness.h"
#include "support/scoped_env.h"

using namespace halvex;
using namespace halvex::test;

namespace {

json delete_safe(CommandHarness& h, const std::vector<uint32_t>& ids) {
  return h.ok("delete_safe", {{"ids", ids}, {"onProgress", "__CHANNEL__:2"}})["report"];
}

bool has_row(const json& report, const std::string& path, const std::string& reason, const std::string& message) {
  for (const json& row : report["failures"])
    if (row["path"] == path && row["reason"] == reason && row["message"] == message) return true;
  return false;
}


}  // namespace

// The outer folder is refused (here a protected location, the profile's Downloads); the chosen
// folder inside it is then deleted on its own. One that the outer delete already reached is not
// tried twice.
TEST(EveryChoice, AChosenFolderInsideARefusedChosenFolderIsDeletedOnItsOwn) {
  TempDir data;
  const std::string root = data / "r", downloads = root + "/home/Downloads";
  write_file(downloads + "/old/a.bin", 10);
  write_file(downloads + "/old/deeper/b.bin", 10);
  write_file(downloads + "/new.bin", 10);
  write_file(root + "/cache/inner/c.bin", 10);
  const ScopedEnv profile("HOME", root + "/home");
  CommandHarness h;
  scan(h, root);
  const uint32_t home = child_id(h, 0, "home"), cache = child_id(h, 0, "cache");
  const uint32_t dl = child_id(h, home, "Downloads");
  const uint32_t old = child_id(h, dl, "old"), deeper = child_id(h, old, "deeper");
  const uint32_t inner = child_id(h, cache, "inner");
  h.ok("set_mark", {{"id", dl}, {"rating", "safe"}});
  h.ok("set_mark", {{"id", cache}, {"rating", "safe"}});

  const json report = delete_safe(h, {deeper, dl, old, inner, cache});
  EXPECT_FALSE(path_exists(downloads + "/old")) << report.dump();
  EXPECT_TRUE(path_exists(downloads + "/new.bin"));
  EXPECT_FALSE(path_exists(root + "/cache"));
  EXPECT_TRUE(has_row(report, downloads, "guarded", "Protected system or account location.")) << report.dump();
  EXPECT_EQ(report["failures"].size(), 1u) << report.dump();
  EXPECT_EQ(report["filesDeleted"], 3);
  EXPECT_EQ(report["foldersDeleted"], 4);
  EXPECT_EQ(h.failure("get_node", {{"id", old}}), "That folder is no longer in the scan.");
}

// A link listed among a folder's files goes itself; what it points to stays, file or folder.
TEST(EveryChoice, ALinkListedAmongTheFilesIsDeletedItselfNeverItsTarget) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  write_file(root + "/keep/target.txt", 10);
  write_file(root + "/f/plain.txt", 10);
  make_symlink(root + "/keep/target.txt", root + "/f/to-file");
  make_symlink(root + "/keep", root + "/f/to-folder");
  make_symlink(root + "/nowhere", root + "/f/dangling");
  scan(h, root);
  const uint32_t f = child_id(h, 0, "f");

  for (const json& file : h.ok("list_files", {{"id", f}})) {
    SCOPED_TRACE(file.dump());
    EXPECT_EQ(file["isLink"], file["name"] != "plain.txt");
    const json report = h.ok("delete_file", {{"id", f}, {"name", file["name"]}})["report"];
    EXPECT_EQ(report["failures"], json::array());
    EXPECT_EQ(report["filesDeleted"], 1);
  }
  EXPECT_EQ(h.ok("list_files", {{"id", f}}), json::array());
  EXPECT_TRUE(path_exists(root + "/keep/target.txt"));
}
