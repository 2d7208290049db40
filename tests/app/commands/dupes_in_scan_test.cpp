// A duplicate delete inside the loaded scan's folder leaves its tree, totals and file lists as a
// file delete does; one outside it leaves the scan as it was.
#include <gtest/gtest.h>

#include "command_harness.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// Searches `root` and deletes its copy whose path ends with `suffix`; the delete's answer.
json delete_copy(CommandHarness& h, const std::string& root, const std::string& suffix) {
  // Only files of at least one byte are searched, and the two same-size copies are expected to
  // form the single group; the loop below reads that first group's file list.
  const json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 1}, {"onProgress", "__CHANNEL__:5"}});
  EXPECT_EQ(found["groups"].size(), 1u) << found.dump();
  const json& files = found["groups"][0]["files"];
  // The selection names a file by its position in the group's list, so `i` is the index sent; only
  // the first path ending with `suffix` is deleted.
  for (uint32_t i = 0; i < files.size(); ++i) {
    if (!files[i]["path"].get<std::string>().ends_with(suffix)) continue;
    return h.ok("delete_dupes", {{"selections", {{{"group", found["groups"][0]["id"]}, {"index", i}}}},
                                 {"resultId", found["resultId"]}});
  }
  // A missing copy marks the test failed without stopping it, and an empty answer is returned.
  ADD_FAILURE() << "no copy " << suffix;
  return json();
}

}  // namespace

TEST(DupesInScan, ACopyDeletedInsideTheScanLeavesItsTreeTotalsAndFileList) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  write_file(root + "/Downloads/review.pptx", 40000);
  write_file(root + "/Downloads/notes.txt", 10, 'n');
  write_file(root + "/Backup/review.pptx", 40000);
  const json before = scan(h, root);
  const uint32_t downloads = child_id(h, 0, "Downloads");
  const json node_before = h.ok("get_node", {{"id", downloads}});

  // Downloads holds review.pptx and notes.txt, so the delete should leave one file there.
  const json outcome = delete_copy(h, root, "Downloads/review.pptx");
  ASSERT_EQ(outcome["report"]["filesDeleted"], 1) << outcome.dump();
  // Totals are checked against the reported bytes freed, not the written size: if F bytes are
  // freed, the totals must drop by exactly F and one file.
  const uint64_t freed = outcome["report"]["bytesFreed"];
  ASSERT_GT(freed, 0u);

  const json& summary = outcome["summary"];
  ASSERT_TRUE(summary.is_object()) << outcome.dump();
  EXPECT_EQ(summary["totalBytes"], before["totalBytes"].get<uint64_t>() - freed);
  EXPECT_EQ(summary["totalFiles"], before["totalFiles"].get<uint64_t>() - 1);
  // The summary from get_summary must match the one in the delete's answer, so the loaded scan
  // itself was changed.
  EXPECT_EQ(h.ok("get_summary")["totalBytes"], summary["totalBytes"]);
  const json node = h.ok("get_node", {{"id", downloads}});
  EXPECT_EQ(node["totalBytes"], node_before["totalBytes"].get<uint64_t>() - freed);
  // Only notes.txt stays as the folder's own file.
  EXPECT_EQ(node["ownFiles"], 1);
  EXPECT_EQ(h.ok("list_files", {{"id", downloads}}).size(), 1u);
}

TEST(DupesInScan, ACopyDeletedOutsideTheScanLeavesItAsItWas) {
  CommandHarness h;
  const std::string scanned = h.dir() / "scanned", other = h.dir() / "other";
  write_file(scanned + "/kept.bin", 100);
  write_file(other + "/a/copy.bin", 40000);
  write_file(other + "/b/copy.bin", 40000);
  // The loaded scan covers `scanned`, which holds no copy; the delete below happens in `other`.
  const json before = scan(h, scanned);

  const json outcome = delete_copy(h, other, "a/copy.bin");
  ASSERT_EQ(outcome["report"]["filesDeleted"], 1) << outcome.dump();
  EXPECT_EQ(outcome["summary"]["totalBytes"], before["totalBytes"]);
  EXPECT_EQ(outcome["summary"]["totalFiles"], before["totalFiles"]);
}

TEST(DupesInScan, WithoutALoadedScanTheAnswerCarriesNoSummary) {
  CommandHarness h;
  const std::string other = h.dir() / "other";
  write_file(other + "/a/copy.bin", 40000);
  write_file(other + "/b/copy.bin", 40000);
  const json outcome = delete_copy(h, other, "a/copy.bin");
  ASSERT_EQ(outcome["report"]["filesDeleted"], 1) << outcome.dump();
  // No scan was loaded, so the answer's summary is null.
  EXPECT_EQ(outcome["summary"], nullptr);
}
