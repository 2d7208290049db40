/*
 * Drives a real AppState through the dispatcher, one JSON call at a time, and checks each answer's
 * text or parsed JSON, including the exact wording of every refusal. CommandHarness gives each
 * call a future and collects each progress channel's deliveries, so a test can hold a long job at
 * its first progress message and, while it waits, try a second scan, cancel_job or a query. The
 * tests cover argument parsing, scans and their paging, marks, Safe and single-file deletes, saved
 * scan history, the single job slot and its cancelling, duplicate searches with their result ids,
 * the folder picker, listed apps and hard-linked files. Each test builds its own harness, so no
 * state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands/commands.h"
#include "command_harness.h"
#include "core/platform/env.h"
#include "core/rules/rating.h"
#include "core/text.h"
#include "support/tree_builder.h"
#include "support/unprivileged.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// root/
//   node_modules/ (Safe by rule)  pkg/index.js
//   .git/ (Critical by rule)      config
//   docs/                         report.pdf (5000 B), notes.txt
//   big/                          3 x 100000 B
void make_project(const std::string& root) {
  // Counted with the root, these are six folders (root, node_modules, pkg, .git, docs, big) and
  // seven files, the totals the round-trip test expects. The three 100000-byte files make big the
  // largest child of the root.
  write_file(root + "/node_modules/pkg/index.js", 10);
  write_file(root + "/.git/config", 100);
  write_file(root + "/docs/report.pdf", 5000);
  write_text(root + "/docs/notes.txt", "hello");
  for (int i = 0; i < 3; ++i) write_file(root + "/big/f" + std::to_string(i), 100000);
}


// The argument object get_children takes. JSON objects here keep their keys sorted, so the order
// written does not reach the call.
json page_args(uint32_t id, const std::string& sort, const std::string& dir, uint32_t offset, uint32_t limit) {
  return {{"id", id}, {"sort", sort}, {"dir", dir}, {"offset", offset}, {"limit", limit}};
}

}  // namespace

// The dispatcher does no trimming or case folding: a different case, a trailing space or newline,
// and the empty name each fail, and the message repeats the name as it was given.
TEST(Dispatcher, NamesMatchExactly) {
  CommandHarness h;
  for (std::string name : {"App_info", "app_info ", "", "get_summary\n", "nope"})
    EXPECT_EQ(h.failure(name), "Command " + name + " not found");
}

// Keys the command does not take, such as "ignored", are passed over. homeDir is empty when the
// system gives no profile folder.
TEST(Dispatcher, AppInfo) {
  CommandHarness h;
  const auto home = platform::profile_dir();
  EXPECT_EQ(h.ok("app_info", {{"ignored", 1}}),
            (json{{"version", "0.1.0"}, {"platform", "linux"}, {"homeDir", home ? lossy_text(*home) : ""},
                  {"rulesVersion", h.state().rules.version}, {"material", "none"},
                  {"historyFile", h.dir() / "halvex.db"}}));  // the file the state's store opened
  // Equal JSON values ignore key order, so the raw text is checked too: it must begin with
  // version, platform and homeDir, in that order.
  EXPECT_EQ(h.call("app_info").text.rfind(R"({"version":"0.1.0","platform":"linux","homeDir":)", 0), 0u);
}

// With no scan loaded, get_summary answers the JSON text null rather than failing.
TEST(Dispatcher, BeforeAnyScan) {
  CommandHarness h;
  EXPECT_EQ(h.call("get_summary").text, "null");
  // Every command that reads the loaded tree fails with one message before looking at its id, so
  // even id 0, the root of any scan, is refused.
  const std::pair<std::string, json> calls[] = {
      {"get_children", page_args(0, "size", "desc", 0, 10)},
      {"get_node", {{"id", 0}}},
      {"get_ancestors", {{"id", 0}}},
      {"reveal", {{"id", 0}}},
      {"list_files", {{"id", 0}}},
      {"set_mark", {{"id", 0}, {"rating", "safe"}}},
      {"set_mark", {{"id", 0}}},  // no rating key: same as null
      {"delete_safe", {{"ids", {0}}, {"onProgress", "__CHANNEL__:3"}}},
      {"delete_file", {{"id", 0}, {"name", "x"}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(h.failure(name, args), "No scan loaded. Run a scan first.") << name;
  // Commands that work from saved history or the job slot succeed with nothing loaded;
  // delete_dupes instead needs a kept duplicate result, and its refusal says so.
  EXPECT_EQ(h.call("cancel_job").text, "null");
  EXPECT_EQ(h.call("list_scans").text, "[]");
  EXPECT_EQ(h.call("compare_scans", {{"a", 1}, {"b", 2}}).text, "null");
  EXPECT_EQ(h.call("delete_scan_record", {{"id", 5}}).text, "null");
  EXPECT_EQ(h.failure("delete_dupes", {{"selections", json::array()}, {"resultId", 1}}), "Run a duplicate scan first.");
  // The refused reveal reached no launcher call.
  EXPECT_TRUE(h.launcher().shown.empty());
}

// Each refusal reads "invalid args `key` for command `name`: reason". The number 3.0 is refused
// even though its value is whole, and 4294967296 is 2^32, one past the largest u32. A sort given
// as an object must carry null, so {"size": 1} fails as "expected unit". The list {{3}} is [[3]],
// a selection of one element where two are needed. delete_dupes names resultId only once
// selections parsed.
TEST(Dispatcher, RejectedArgumentsStopTheCallBeforeItsBody) {
  CommandHarness h;
  const struct {
    std::string name;
    json args;
    std::string text;
  } cases[] = {
      {"start_scan", json::object(), "invalid args `root` for command `start_scan`: command start_scan missing required key root"},
      {"start_scan", {{"root", 5}, {"onProgress", "__CHANNEL__:1"}},
       "invalid args `root` for command `start_scan`: invalid type: integer `5`, expected a string"},
      {"start_scan", {{"root", h.dir().path()}, {"onProgress", "1"}},
       "invalid args `onProgress` for command `start_scan`: invalid channel value `1`, expected a string in the "
       "`__CHANNEL__:ID` format"},
      {"delete_file", json::object(), "invalid args `id` for command `delete_file`: command delete_file missing required key id"},
      {"get_node", {{"id", 3.0}}, "invalid args `id` for command `get_node`: invalid type: floating point `3.0`, expected u32"},
      {"get_node", {{"id", 4294967296}}, "invalid args `id` for command `get_node`: invalid value: integer `4294967296`, expected u32"},
      {"get_children", page_args(0, "size", "ASC", 0, 1),
       "invalid args `dir` for command `get_children`: unknown variant `ASC`, expected `asc` or `desc`"},
      {"get_children", {{"id", 0}, {"sort", {{"size", 1}}}},
       "invalid args `sort` for command `get_children`: invalid type: integer `1`, expected unit"},
      {"find_dupes", {{"root", "/x"}, {"minBytes", -1}},
       "invalid args `minBytes` for command `find_dupes`: invalid value: integer `-1`, expected u64"},
      {"find_dupes", {{"root", "/x"}, {"minBytes", "10"}},
       "invalid args `minBytes` for command `find_dupes`: invalid type: string \"10\", expected u64"},
      {"delete_dupes", {{"selections", {{3}}}},
       "invalid args `selections` for command `delete_dupes`: invalid length 1, expected struct DupSelection with 2 elements"},
      {"delete_dupes", {{"selections", json::array()}},
       "invalid args `resultId` for command `delete_dupes`: command delete_dupes missing required key resultId"},
      {"uninstall_app", {{"id", "x"}, {"removeApp", 1}},
       "invalid args `removeApp` for command `uninstall_app`: invalid type: integer `1`, expected a boolean"},
  };
  // Every case must fail in argument parsing alone, with nothing of the command body run.
  for (const auto& c : cases) EXPECT_EQ(h.failure(c.name, c.args), c.text) << c.name;
  // The start_scan case with a real root failed only on its channel text, and no scan was loaded.
  EXPECT_EQ(h.call("get_summary").text, "null");  // the scan with valid-looking root never ran
  // 4294967295, the largest u32, passes parsing; the refusal now comes from the body.
  EXPECT_EQ(h.failure("get_node", {{"id", 4294967295}}), "No scan loaded. Run a scan first.");
}

TEST(Dispatcher, ScanQueryMarkAndDeleteRoundTrip) {
  CommandHarness h;
  const std::string root = h.dir() / "project";
  make_project(root);
  // Sizes are the disk space the files take up, not their written lengths, so the expected figures
  // are read back from disk.
  const uint64_t report_pdf = allocated_bytes(root + "/docs/report.pdf");
  const uint64_t docs_bytes = report_pdf + allocated_bytes(root + "/docs/notes.txt");

  // scan() drops historyError from the answer, which makes it comparable with get_summary below.
  json summary = scan(h, root, 11);
  EXPECT_EQ(summary["root"]["path"], root);
  EXPECT_EQ(summary["totalDirs"], 6);
  EXPECT_EQ(summary["totalFiles"], 7);
  EXPECT_EQ(summary["cancelled"], false);
  // messages_checked has already checked the numbering and the closing end marker; what is left is
  // the progress messages alone.
  const auto progress = h.channel(11).messages_checked();
  ASSERT_FALSE(progress.empty());
  // The last progress message carries the final counts. Its "current" is copied from the message
  // itself, as the test does not pin what it names.
  EXPECT_EQ(progress.back(), (json{{"files", 7}, {"dirs", 6}, {"bytes", summary["totalBytes"]}, {"current", progress.back()["current"]}}));
  EXPECT_EQ(h.ok("get_summary"), summary);

  // Pages: largest first, then the limit and offset rules.
  json page = h.ok("get_children", page_args(0, "size", "desc", 0, 100000));
  // The root's four children are node_modules, .git, docs and big.
  EXPECT_EQ(page["total"], 4);
  ASSERT_EQ(page["items"].size(), 4u);
  EXPECT_EQ(page["items"][0]["name"], "big");
  // A limit of 0 still gives the total, with an empty page.
  EXPECT_EQ(h.ok("get_children", page_args(0, "name", "asc", 0, 0)), (json{{"total", 4}, {"items", json::array()}}));
  // Sort as {"name": null} acts as "name". In ascending order the children are .git, big, docs,
  // node_modules, so offset 3 starts at node_modules.
  EXPECT_EQ(h.ok("get_children", {{"id", 0}, {"sort", {{"name", nullptr}}}, {"dir", "asc"}, {"offset", 3}, {"limit", 5}})["items"][0]["name"],
            "node_modules");

  const uint32_t docs = child_id(h, 0, "docs");
  const uint32_t modules = child_id(h, 0, "node_modules");
  const uint32_t git = child_id(h, 0, ".git");
  const uint32_t pkg = child_id(h, modules, "pkg");
  // Ancestors run from the root down and end with the folder asked for.
  EXPECT_EQ(h.ok("get_ancestors", {{"id", 0}}), json::array({0}));
  EXPECT_EQ(h.ok("get_ancestors", {{"id", pkg}}), json::array({0, modules, pkg}));
  EXPECT_EQ(h.ok("get_node", {{"id", modules}})["rating"], "safe");
  // In this six-folder scan, id 6 is refused.
  EXPECT_EQ(h.failure("get_node", {{"id", 6}}), "That folder is no longer in the scan.");

  // Files of a folder, largest first; a folder with only subfolders has none.
  json files = h.ok("list_files", {{"id", docs}});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["name"], "report.pdf");
  EXPECT_EQ(files[0]["bytes"], report_pdf);
  // node_modules holds only the pkg folder and no file of its own, so its list is empty.
  EXPECT_EQ(h.ok("list_files", {{"id", modules}}), json::array());

  // A mark re-rates the tree and is stored; clearing it gives the first summary back.
  json marked = h.ok("set_mark", {{"id", docs}, {"rating", "safe"}});
  EXPECT_EQ(marked["byRating"]["safe"].get<uint64_t>(), summary["byRating"]["safe"].get<uint64_t>() + docs_bytes);
  EXPECT_EQ(h.ok("get_node", {{"id", docs}})["mark"], "safe");
  // ratingSource names the user's mark as the reason for the rating.
  EXPECT_EQ(h.ok("get_node", {{"id", docs}})["ratingSource"], (json{{"kind", "userMark"}}));
  // Null clears the mark; the summary then equals the first one in every field.
  EXPECT_EQ(h.ok("set_mark", {{"id", docs}, {"rating", nullptr}}), summary);
  EXPECT_EQ(h.ok("get_node", {{"id", docs}})["mark"], nullptr);

  // Safe delete of the Safe folder, refused for the Critical one.
  json outcome = h.ok("delete_safe", {{"ids", {modules, git, 999}}, {"onProgress", "__CHANNEL__:12"}});
  EXPECT_EQ(outcome["report"]["foldersDeleted"], 2);
  EXPECT_EQ(outcome["report"]["filesDeleted"], 1);
  EXPECT_EQ(outcome["report"]["failures"].size(), 2u);
  EXPECT_EQ(outcome["report"]["cancelled"], false);
  EXPECT_EQ(outcome["summary"]["totalDirs"], 4);
  EXPECT_EQ(outcome["summary"], h.ok("get_summary"));
  EXPECT_FALSE(path_exists(root + "/node_modules"));
  // A Safe delete reports progress only after 200 files; with one file, only the end marker
  // arrives.
  EXPECT_TRUE(h.channel(12).messages_checked().empty());  // fewer than 200 files: no progress
  // Each deleted folder leaves the tree, and so does its subfolder pkg.
  for (const char* name : {"get_node", "list_files", "get_ancestors", "reveal"})
    EXPECT_EQ(h.failure(name, {{"id", modules}}), "That folder is no longer in the scan.") << name;
  EXPECT_EQ(h.failure("set_mark", {{"id", pkg}, {"rating", "safe"}}), "That folder is no longer in the scan.");

  // Single files.
  EXPECT_EQ(h.failure("delete_file", {{"id", docs}, {"name", ".."}}), "not a valid file name");
  EXPECT_EQ(h.failure("delete_file", {{"id", git}, {"name", "config"}, {"confirm", nullptr}}),
            "type the file name exactly to confirm deleting from a Critical folder");
  // 7 files minus index.js and notes.txt gives 5.
  json deleted = h.ok("delete_file", {{"id", docs}, {"name", "notes.txt"}});
  EXPECT_EQ(deleted["report"]["filesDeleted"], 1);
  EXPECT_EQ(deleted["summary"]["totalFiles"], summary["totalFiles"].get<int>() - 2);
  // Deleting a file that is already gone still succeeds: the report carries one failure row and
  // the summary stays as it was. A confirm that does not match does no harm in a folder that is
  // not Critical.
  json missing = h.ok("delete_file", {{"id", docs}, {"name", "notes.txt"}, {"confirm", "x"}});
  EXPECT_EQ(missing["report"]["failures"].size(), 1u);
  EXPECT_EQ(missing["summary"], deleted["summary"]);

  // The finished scan was saved once.
  json scans = h.ok("list_scans");
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0]["root"], root);
  EXPECT_EQ(h.call("compare_scans", {{"a", scans[0]["id"]}, {"b", 999}}).text, "null");
  EXPECT_EQ(h.call("delete_scan_record", {{"id", scans[0]["id"]}}).text, "null");
  EXPECT_EQ(h.call("list_scans").text, "[]");
}

// Each failed start_scan leaves the loaded scan and its summary as they were.
TEST(Dispatcher, ScanFailuresKeepTheLoadedScan) {
  CommandHarness h;
  make_project(h.dir() / "p");
  json summary = scan(h, h.dir() / "p");
  const std::string missing = h.dir() / "missing";
  const std::string text = h.failure("start_scan", {{"root", missing}, {"onProgress", "__CHANNEL__:2"}});
  // The message ends in the system's text and error number for the missing folder.
  EXPECT_EQ(text, "folder not found or not readable: No such file or directory (os error 2)");
  // The failed scan sent only its end marker on channel 2.
  EXPECT_TRUE(h.channel(2).messages_checked().empty());
  EXPECT_EQ(h.ok("get_summary"), summary);
  EXPECT_EQ(h.failure("start_scan", {{"root", h.dir() / "p/docs/notes.txt"}, {"onProgress", "__CHANNEL__:3"}}),
            "not a folder: " + h.dir() / "p/docs/notes.txt");

  // A folder removed from disk after the scan: listing its files gives the system's text.
  const uint32_t big = child_id(h, 0, "big");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(::unlink((h.dir() / "p/big/f" + std::to_string(i)).c_str()), 0);
  ASSERT_EQ(::rmdir((h.dir() / "p/big").c_str()), 0);
  EXPECT_EQ(h.failure("list_files", {{"id", big}}), "No such file or directory (os error 2)");
}

// The second scan sees the new 40960-byte file under grown. list_scans gives the newest first:
// scans[0] is the second scan, which the comparison answers as "newer".
TEST(Dispatcher, ComparesTwoScansOfTheSameFolder) {
  CommandHarness h;
  const std::string root = h.dir() / "p";
  make_project(root);
  scan(h, root);
  write_file(root + "/grown/new", 40960);
  scan(h, root);
  json scans = h.ok("list_scans");
  ASSERT_EQ(scans.size(), 2u);
  json comparison = h.ok("compare_scans", {{"a", scans[1]["id"]}, {"b", scans[0]["id"]}});
  EXPECT_EQ(comparison["older"], scans[1]);
  EXPECT_EQ(comparison["newer"], scans[0]);
  EXPECT_FALSE(comparison["changes"].empty());
}

// The tree is built in memory, rated and written straight into the state's scan slot, with no walk
// of the disk.
TEST(Dispatcher, PagesHoldAtMost5000Folders) {
  CommandHarness h;
  ScanNode root;
  for (int i = 0; i < 5003; ++i) root.children.emplace_back("d" + std::to_string(i));
  ScanTree tree = make_tree(std::move(root), "/wide");
  rate_tree(h.state().rules, tree, {});
  *h.state().scan.write() = std::move(tree);

  // A limit of 100000 is cut to 5000 items while total still counts all 5003 children.
  json page = h.ok("get_children", page_args(0, "name", "asc", 0, 100000));
  EXPECT_EQ(page["total"], 5003);
  EXPECT_EQ(page["items"].size(), 5000u);
  // Names sort by their numbers, so d1 follows d0 rather than d10.
  EXPECT_EQ(page["items"][1]["name"], "d1");  // natural order: d0, d1, d2, ... d10
  // Offset 4999 leaves 5003 - 4999 = 4 items.
  EXPECT_EQ(h.ok("get_children", page_args(0, "name", "asc", 4999, 5000))["items"].size(), 4u);
}

// With no file, or a null one, the folder itself is shown; a plain entry name is shown as
// folder/name.
TEST(Dispatcher, RevealsTheFolderOrAPlainFileInItAndRefusesAnyOtherName) {
  CommandHarness h;
  make_project(h.dir() / "p");
  write_text(h.dir() / "p/docs/a\\b.txt", "x");  // a backslash is an ordinary character of a name
  scan(h, h.dir() / "p");
  const uint32_t docs = child_id(h, 0, "docs");
  const std::string folder = h.dir() / "p/docs";
  const std::pair<json, std::string> cases[] = {
      {json{{"id", docs}}, folder},
      {json{{"id", docs}, {"file", nullptr}}, folder},
      {json{{"id", docs}, {"file", "report.pdf"}}, folder + "/report.pdf"},
      {json{{"id", docs}, {"file", "a\\b.txt"}}, folder + "/a\\b.txt"},
  };
  // The launcher is read under its mutex, the one show_items takes when it records a path.
  for (const auto& [args, path] : cases) {
    EXPECT_EQ(h.call("reveal", args).text, "null");
    std::lock_guard lock(h.launcher().mutex);
    EXPECT_EQ(h.launcher().shown.back(), path) << args.dump();
  }
  // A name that is no entry of the folder would show another place than the one asked for.
  const size_t shown = h.launcher().shown.size();
  // A slash, an absolute path, "." and ".." each name a place other than an entry of docs; the
  // empty name is refused too.
  for (const char* name : {"a/b", "/etc/passwd", "..", ".", ""})
    EXPECT_EQ(h.failure("reveal", {{"id", docs}, {"file", name}}), "not a valid file name") << name;
  EXPECT_EQ(h.launcher().shown.size(), shown);  // nothing was shown for them
}

TEST(Dispatcher, SecondScanIsRefusedAndCancelReachesTheRunningWalk) {
  CommandHarness h;
  const std::string root = h.dir() / "p";
  make_project(root);
  const json first_summary = scan(h, root, 1);

  // hold_after(0) makes the walk's first progress delivery wait in the sender's thread;
  // wait_for(1) returns once the walk is held there, still inside the job slot.
  h.channel(5).hold_after(0);  // the walk's first progress message waits in the sink
  auto running = h.start("start_scan", {{"root", root}, {"onProgress", "__CHANNEL__:5"}});
  h.channel(5).wait_for(1);

  // Only one scan at a time: the second is refused, and its channel gets only the end marker.
  EXPECT_EQ(h.failure("start_scan", {{"root", root}, {"onProgress", "__CHANNEL__:6"}}), "A scan is already running.");
  EXPECT_TRUE(h.channel(6).messages_checked().empty());
  EXPECT_EQ(h.ok("get_summary"), first_summary);  // queries still answer from the loaded scan
  // cancel_job answers while the walk is held; the walk stops once release lets it go on.
  EXPECT_EQ(h.call("cancel_job").text, "null");
  h.channel(5).release();

  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Answer answer = running.get();
  ASSERT_TRUE(answer.ok) << answer.text;
  // A cancelled scan still succeeds, and its answer and the loaded summary say cancelled.
  EXPECT_EQ(json::parse(answer.text)["cancelled"], true);
  EXPECT_EQ(h.ok("get_summary")["cancelled"], true);
  EXPECT_EQ(h.ok("list_scans").size(), 1u);  // a stopped scan is not saved
  // The slot emptied when the cancelled scan ended, so a new scan runs.
  scan(h, root, 7);                           // the slot is free again
}

TEST(Dispatcher, CancelReachesASafeDeleteHoldingTheWriteLock) {
  CommandHarness h;
  const std::string root = h.dir() / "p";
  // 450 files pass the 200-file mark at which the delete's first progress message is sent.
  for (int i = 0; i < 450; ++i) write_file(root + "/node_modules/f" + std::to_string(i), 1);
  const uint64_t per_file = allocated_bytes(root + "/node_modules/f0");  // all alike
  scan(h, root);
  const uint32_t modules = child_id(h, 0, "node_modules");

  // The delete is held at its first progress message, after 200 files, while it holds the scan's
  // write lock.
  auto deleting = h.start_safe_delete_held({modules}, 8);
  EXPECT_EQ(h.call("cancel_job").text, "null");  // answers although the delete holds the write lock
  h.channel(8).release();

  ASSERT_EQ(deleting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Answer answer = deleting.get();
  ASSERT_TRUE(answer.ok) << answer.text;
  json outcome = json::parse(answer.text);
  EXPECT_EQ(outcome["report"]["cancelled"], true);
  // Cancelled at the 200-file message, the delete stops there: 200 of 450 files gone.
  EXPECT_EQ(outcome["report"]["filesDeleted"], 200);
  // The folder it was in is named as kept, partly deleted: the report is the user's account.
  const json& rows = outcome["report"]["failures"];
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  // The folder itself was not removed, so it comes back as one failure row, kept and partly
  // deleted, and the summary counts 450 - 200 = 250 files.
  EXPECT_EQ(rows[0]["path"], root + "/node_modules");
  EXPECT_EQ(rows[0]["reason"], "cancelled");
  EXPECT_EQ(rows[0]["kept"], "partlyDeleted");
  EXPECT_EQ(outcome["summary"]["totalFiles"], 250);
  const auto progress = h.channel(8).messages_checked();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0]["filesDeleted"], 200);
  // One message only, at 200 files and 200 times one file's allocated size.
  EXPECT_EQ(progress[0]["bytesFreed"], 200 * per_file);
  EXPECT_EQ(h.call("cancel_job").text, "null");  // the slot was emptied
}

namespace {

// Three jobs held at their first progress message: a duplicate search on channel 4, a Safe
// delete on 8, a search on 6, started in that order.
std::map<uint32_t, std::future<Answer>> start_three_held_jobs(CommandHarness& h) {
  // 450 files let the delete reach its held 200-file message; the two equal files give each search
  // one group to find.
  const std::string root = h.dir() / "p";
  for (int i = 0; i < 450; ++i) write_file(root + "/node_modules/f" + std::to_string(i), 1);
  for (const char* copy : {"/a/x", "/b/x"}) write_text(root + copy, "the same bytes");
  scan(h, root);
  std::map<uint32_t, std::future<Answer>> jobs;
  // Each held start returns only once its job waits at its first message, so the three jobs begin
  // in this order.
  jobs[4] = h.start_dupes_search_held(root, 4);
  jobs[8] = h.start_safe_delete_held({child_id(h, 0, "node_modules")}, 8);
  jobs[6] = h.start_dupes_search_held(root, 6);
  return jobs;
}

// Lets the held job on `channel` go on; it must end stopped.
void expect_stopped(CommandHarness& h, uint32_t channel, std::future<Answer>& job) {
  // Channel 8 is the delete, whose "cancelled" is inside its report; the searches carry it at the
  // top level.
  SCOPED_TRACE(channel);
  h.channel(channel).release();
  ASSERT_EQ(job.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const Answer answer = job.get();
  ASSERT_TRUE(answer.ok) << answer.text;
  const json outcome = json::parse(answer.text);
  EXPECT_EQ(channel == 8 ? outcome["report"]["cancelled"] : outcome["cancelled"], true) << answer.text;
}

}  // namespace

// Stop reaches the newest job still running: two of the three run to their end, in every
// order; Stop must then reach the one left.
TEST(Dispatcher, CancelReachesTheJobStillRunningAfterOthersEnded) {
  // The six ordered pairs are every choice of two jobs, each in both orders.
  const std::vector<std::pair<uint32_t, uint32_t>> end_orders = {{8, 6}, {6, 8}, {4, 6}, {6, 4}, {4, 8}, {8, 4}};
  for (const auto& [first, second] : end_orders) {
    SCOPED_TRACE("ended " + std::to_string(first) + " then " + std::to_string(second));
    CommandHarness h;
    auto jobs = start_three_held_jobs(h);
    // The three channels add up to 18, so the one left is 18 minus the two ended; for 8 then 6, it
    // is 4.
    const uint32_t left = 4 + 6 + 8 - first - second;
    for (uint32_t channel : {first, second}) {
      h.channel(channel).release();
      ASSERT_EQ(jobs[channel].wait_for(std::chrono::seconds(60)), std::future_status::ready);
      // These two ran to their end after release; their answers are not checked here.
      jobs[channel].get();
    }
    // Whatever order the others ended in, cancel_job must reach the job still running.
    EXPECT_EQ(h.call("cancel_job").text, "null");
    expect_stopped(h, left, jobs[left]);
  }
}

// Closing the program stops every running job, not only the newest that Stop reaches: the
// search started before the Safe delete too, or the program would wait for it to end.
TEST(Dispatcher, ClosingStopsEveryRunningJob) {
  // Each of the three jobs is held and none has ended when every job is stopped.
  CommandHarness h;
  auto jobs = start_three_held_jobs(h);
  // Stopping happens while the jobs are held; each ends stopped once release lets it go on.
  commands::stop_every_job(h.state());
  for (auto& [channel, job] : jobs) expect_stopped(h, channel, job);
}

// The body takes the scan write lock and the store lock, then throws while holding both.
TEST(Dispatcher, PanickingBodyIsAnsweredAndItsLocksAreFree) {
  CommandHarness h;
  make_project(h.dir() / "p");
  scan(h, h.dir() / "p");
  std::promise<Answer> answered;
  commands::run_long_command(
      h.state(),
      [&state = h.state()]() -> commands::CommandResult {
        auto scan = state.scan.write();
        auto store = state.store.lock();
        (*scan)->nodes.clear();  // changed before the panic: stays changed
        // The quotes in the message come back escaped inside the panic text.
        throw std::runtime_error("index out of \"range\"");
      },
      [&](Answer a) { answered.set_value(std::move(a)); });
  Answer a = answered.get_future().get();
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("task ")) << a.text;
  EXPECT_TRUE(a.text.ends_with(" panicked with message \"index out of \\\"range\\\"\"")) << a.text;
  // get_node needs the scan lock again and answers, so the lock was freed; the cleared nodes stay
  // cleared.
  EXPECT_EQ(h.failure("get_node", {{"id", 0}}), "That folder is no longer in the scan.");
  // list_scans needs the store lock, which was freed too.
  EXPECT_EQ(h.ok("list_scans").size(), 1u);
}

TEST(Dispatcher, FailedHistorySaveIsLoggedAndTheScanStillLoads) {
  CommandHarness h;
  make_project(h.dir() / "p");
  // Every connection the store opens becomes read-only, so saving the scan history fails.
  h.state().store.lock()->set_on_open(
      [](sqlite3* db) { ASSERT_EQ(sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr), SQLITE_OK); });
  json summary = scan(h, h.dir() / "p");
  EXPECT_EQ(h.ok("get_summary"), summary);
  const auto log = h.log();
  // The failed save is logged once, as a warning, while the scan itself still answers.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, commands::LogLevel::warn);
  EXPECT_EQ(log[0].target, "halvex_lib::commands");
  EXPECT_TRUE(log[0].message.starts_with("could not save scan history: database error: ")) << log[0].message;
  // Nothing was saved to the history.
  EXPECT_EQ(h.call("list_scans").text, "[]");
}

// A picked path is answered as JSON text: quotes are escaped and a byte that is not UTF-8 becomes
// U+FFFD. A file URL is percent-decoded; a localhost host is accepted, while another host or
// scheme answers null.
TEST(Dispatcher, PickFolderThroughThePicker) {
  CommandHarness h;
  using Kind = commands::PickedItem::Kind;
  const struct {
    std::optional<commands::PickedItem> picked;
    std::string answer;
  } cases[] = {
      {std::nullopt, "null"},
      {commands::PickedItem{Kind::path, "/home/u/My \"Docs\""}, R"("/home/u/My \"Docs\"")"},
      {commands::PickedItem{Kind::path, "/tmp/bad\xff"}, "\"/tmp/bad\xef\xbf\xbd\""},
      {commands::PickedItem{Kind::url, "file:///tmp/a%20b/%C3%A9"}, "\"/tmp/a b/\xc3\xa9\""},
      {commands::PickedItem{Kind::url, "file://localhost/srv"}, R"("/srv")"},
      {commands::PickedItem{Kind::url, "file://server/share"}, "null"},
      {commands::PickedItem{Kind::url, "https://example.com/x"}, "null"},
  };
  for (const auto& c : cases) {
    h.picker().answer = [&] { return c.picked; };
    EXPECT_EQ(h.call("pick_folder").text, c.answer);
  }
  // A link picked, or a path through one, is answered as the real path the scan will name.
  make_dirs(h.dir() / "real/photos");
  make_symlink(h.dir() / "real", h.dir() / "link");
  for (const auto& picked : {commands::PickedItem{Kind::path, h.dir() / "link/photos"},
                             commands::PickedItem{Kind::url, "file://" + h.dir() / "link/photos"}}) {
    h.picker().answer = [&] { return picked; };
    EXPECT_EQ(h.call("pick_folder").text, json(std::filesystem::canonical(h.dir() / "real/photos").string()).dump())
        << picked.value;
  }
  // A picker that throws gives a failed call with the panic text.
  h.picker().answer = []() -> std::optional<commands::PickedItem> { throw std::runtime_error("no display"); };
  EXPECT_TRUE(h.failure("pick_folder").ends_with(" panicked with message \"no display\""));
}

// uninstall_app acts only on an app in the list that list_apps kept, named by that list's listId.
TEST(Dispatcher, ListAppsKeepsTheListUninstallChecksIt) {
  CommandHarness h;
  apps::UninstallEntry zed;
  zed.id = "flatpak-user\\ZedTestApp";
  zed.name = "Zed Test App";
  zed.uninstall_string = "true";
  h.installed_apps().listed = {zed};
  auto args = [](const char* id, bool remove_app, const json& list_id) {
    return json{{"id", id}, {"removeApp", remove_app}, {"leftovers", json::array()}, {"listId", list_id}};
  };

  // Before any listing there is no kept list, so the app is refused.
  EXPECT_EQ(h.failure("uninstall_app", args("flatpak-user\\ZedTestApp", false, 1)), "App not found; refresh the list.");
  json listed = h.ok("list_apps");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "flatpak-user\\ZedTestApp");
  EXPECT_EQ(listed[0]["method"], "vendorUninstaller");
  const json list_id = listed[0]["listId"];
  // Ids are compared with their case: "Flatpak-User" is not the listed app.
  EXPECT_EQ(h.failure("uninstall_app", args("Flatpak-User\\ZedTestApp", false, list_id)),
            "App not found; refresh the list.");
  // With no leftovers given, the report counts nothing deleted.
  EXPECT_EQ(h.ok("uninstall_app", args("flatpak-user\\ZedTestApp", false, list_id)),
            (json{{"bytesFreed", 0}, {"filesDeleted", 0}, {"foldersDeleted", 0}, {"failures", json::array()},
                  {"cancelled", false}}));

  // Gone from the system: the kept list still passes it on, the uninstall itself refuses.
  h.installed_apps().listed.clear();
  // The kept list still names the app, so the refusal now comes from the uninstall itself, in its
  // own wording.
  EXPECT_EQ(h.failure("uninstall_app", args("flatpak-user\\ZedTestApp", true, list_id)),
            "app not found; refresh the list");
  // A new listing replaces the kept one.
  EXPECT_EQ(h.call("list_apps").text, "[]");
  // The empty listing replaced the kept one, and the old listId fails again.
  EXPECT_EQ(h.failure("uninstall_app", args("flatpak-user\\ZedTestApp", false, list_id)),
            "App not found; refresh the list.");
}

TEST(Dispatcher, DuplicateSearchIsKeptForDeletes) {
  CommandHarness h;
  const std::string root = h.dir() / "d";
  write_text(root + "/a/one.txt", "same content");
  write_text(root + "/b/two.txt", "same content");
  write_text(root + "/c/three.txt", "same content");
  write_text(root + "/c/other.txt", "different");

  // Three copies of the 12-byte "same content" make one group: 2 extra copies x 12 = 24 wasted
  // bytes.
  json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:21"}});
  EXPECT_EQ(found["filesScanned"], 4);
  ASSERT_EQ(found["groups"].size(), 1u);
  EXPECT_EQ(found["groups"][0]["files"].size(), 3u);
  EXPECT_EQ(found["wastedBytes"], 24);
  const auto progress = h.channel(21).messages_checked();
  ASSERT_FALSE(progress.empty());
  // The last progress message has the stage done, with 0 of 0.
  EXPECT_EQ(progress.back(), (json{{"stage", "done"}, {"done", 0}, {"total", 0}}));
  // cancel_job answers null once the search has ended.
  EXPECT_EQ(h.call("cancel_job").text, "null");  // the job slot was emptied

  // A failed search keeps the last result.
  EXPECT_EQ(h.failure("find_dupes", {{"root", h.dir() / "missing"}, {"minBytes", 1}, {"onProgress", "__CHANNEL__:22"}}),
            "could not read the folder " + (h.dir() / "missing") + ": No such file or directory (os error 2)");

  const uint32_t group = found["groups"][0]["id"];
  const std::string victim = found["groups"][0]["files"][1]["path"];
  // The selections mix the array and object forms; the object's extra key "x" is passed over. The
  // pair [group, 1] is chosen twice, index 99 is past the group's end and group + 7 names no
  // group, and only one file is deleted.
  json outcome = h.ok("delete_dupes", {{"selections", {{group, 1}, {{"index", 1}, {"group", group}, {"x", 0}}, {group, 99}, {group + 7, 0}}},
                                       {"resultId", found["resultId"]}});
  EXPECT_EQ(outcome["report"]["filesDeleted"], 1);
  // Two copies are left, so 12 bytes are wasted.
  EXPECT_EQ(outcome["result"]["groups"][0]["files"].size(), 2u);
  EXPECT_EQ(outcome["result"]["wastedBytes"], 12);
  EXPECT_FALSE(path_exists(victim));

  // An empty selection deletes nothing and answers the result unchanged.
  json unchanged = h.ok("delete_dupes", {{"selections", json::array()}, {"resultId", outcome["result"]["resultId"]}});
  EXPECT_EQ(unchanged["report"]["filesDeleted"], 0);
  EXPECT_EQ(unchanged["report"]["failures"], json::array());
  EXPECT_EQ(unchanged["result"], outcome["result"]);
}

// What the search could not read is never shown as "no duplicates": a folder that cannot be
// listed fails with its name and the reason, and the sub-folders that could not be read are
// counted, in the answer and in the result a delete leaves.
TEST(Dispatcher, DuplicateSearchTellsWhatItCouldNotRead) {
  TempDir dir;
  const std::string root = dir / "d";
  write_text(root + "/a/one.txt", "same content");
  write_text(root + "/b/two.txt", "same content");
  // The three modes stop the search at three different steps, one per folder.
  const std::map<std::string, mode_t> unreadable = {
      {"locked", 0},         // not even entered
      {"sealed", 0311},      // may be entered, not listed
      {"names-only", 0644},  // listed, but its entries' metadata cannot be read
  };
  for (const auto& [name, mode] : unreadable) {
    write_text(root + "/" + name + "/copy.txt", "same content");
    ASSERT_EQ(::chmod((root + "/" + name).c_str(), mode), 0);
  }
  // The run moves to a user without privileges, for whom these modes are enforced.
  hand_to_unprivileged(dir.path());

  // The checks run in the unprivileged process, whose return code carries whether any failed.
  const int rc = run_unprivileged([&] {
    CommandHarness h;
    const auto find = [&](const std::string& folder) {
      return h.call("find_dupes", {{"root", folder}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:1"}});
    };
    const Answer searched = find(root);
    EXPECT_TRUE(searched.ok) << searched.text;
    if (!searched.ok) return 1;
    const json found = json::parse(searched.text);
    // Each of the three folders counts as unreadable, and only the two readable copies are
    // scanned.
    EXPECT_EQ(found["unreadableDirs"], 3);
    EXPECT_EQ(found["filesScanned"], 2);
    EXPECT_EQ(found["groups"].size(), 1u);

    for (const auto& [name, mode] : unreadable) {
      // Used as the root of a search, each folder fails with its own path and the system's error
      // 13.
      const Answer failed = find(root + "/" + name);
      EXPECT_FALSE(failed.ok) << name;
      EXPECT_EQ(failed.text, "could not read the folder " + root + "/" + name + ": Permission denied (os error 13)");
    }

    // The failed searches kept the first result; a delete keeps its count.
    const json outcome = h.ok("delete_dupes", {{"selections", {{0, 1}}}, {"resultId", found["resultId"]}});
    EXPECT_EQ(outcome["report"]["filesDeleted"], 1);
    EXPECT_EQ(outcome["result"]["groups"], json::array());
    EXPECT_EQ(outcome["result"]["unreadableDirs"], 3);
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(rc, 0);
}

// A delete acts only when its resultId is the id of the result kept now.
TEST(Dispatcher, ADuplicateChoiceActsOnlyOnTheResultItWasMadeIn) {
  CommandHarness h;
  const std::string a = h.dir() / "A", b = h.dir() / "B";
  write_text(a + "/photo-original.jpg", "photo");
  write_text(a + "/photo-copy.jpg", "photo");
  write_text(b + "/x1", "other content");
  write_text(b + "/x2", "other content");
  const auto find = [&](const std::string& root) {
    return h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:31"}});
  };
  const auto refused = [&](const json& result_id) {
    return h.failure("delete_dupes", {{"selections", {{0, 0}}}, {"resultId", result_id}});
  };
  const auto files_left = [&] {
    int n = 0;
    for (const std::string& f : {a + "/photo-original.jpg", a + "/photo-copy.jpg", b + "/x1", b + "/x2"}) n += path_exists(f);
    return n;
  };
  const std::string changed = "The duplicate list changed; search again.";

  // The page shows B; a search of A that finished later replaced the kept result.
  const json shown = find(b);
  // The search of A replaced the kept result, so B's id is refused, and so is 0.
  const json later = find(a);
  ASSERT_EQ(shown["groups"].size(), 1u);
  ASSERT_EQ(later["groups"].size(), 1u);
  EXPECT_NE(shown["resultId"], later["resultId"]);
  EXPECT_EQ(refused(shown["resultId"]), changed);
  EXPECT_EQ(refused(0), changed);
  // Refused deletes touched no file.
  EXPECT_EQ(files_left(), 4);

  // A delete that took a copy away shifts positions: the list it answers has a new id, and a
  // second choice made in the list before it is refused.
  const json outcome = h.ok("delete_dupes", {{"selections", {{0, 1}}}, {"resultId", later["resultId"]}});
  EXPECT_EQ(outcome["report"]["filesDeleted"], 1);
  EXPECT_NE(outcome["result"]["resultId"], later["resultId"]);
  EXPECT_EQ(refused(later["resultId"]), changed);
  EXPECT_EQ(files_left(), 3);
  // One that deleted nothing keeps it.
  const json nothing = h.ok("delete_dupes", {{"selections", json::array()}, {"resultId", outcome["result"]["resultId"]}});
  EXPECT_EQ(nothing["result"], outcome["result"]);
}

TEST(Dispatcher, AFileWithSeveralNamesIsListedAndSummedAsTheScanCountsIt) {
  CommandHarness h;
  const std::string root = h.dir() / "linked";
  // first, second and third are three names of one file: two in a, one in b/c.
  write_file(root + "/a/first", 40000);
  make_dirs(root + "/b/c");
  ASSERT_EQ(::link((root + "/a/first").c_str(), (root + "/a/second").c_str()), 0);
  ASSERT_EQ(::link((root + "/a/first").c_str(), (root + "/b/c/third").c_str()), 0);
  const uint64_t bytes = allocated_bytes(root + "/a/first");
  scan(h, root);
  const uint32_t a = child_id(h, 0, "a"), c = child_id(h, child_id(h, 0, "b"), "c");
  // Each folder's list adds up to its own bytes.
  auto expect_lists_match = [&](const std::string& step) {
    for (uint32_t id : {a, c}) {
      uint64_t listed = 0;
      for (const auto& f : h.ok("list_files", {{"id", id}})) listed += f["bytes"].get<uint64_t>();
      EXPECT_EQ(listed, h.ok("get_node", {{"id", id}})["ownBytes"].get<uint64_t>()) << step << ", folder " << id;
    }
  };
  expect_lists_match("scanned");
  // Folder a holds two names of the file and counts its bytes once.
  EXPECT_EQ(h.ok("get_node", {{"id", a}})["ownBytes"], bytes);

  h.ok("delete_file", {{"id", a}, {"name", "first"}});
  expect_lists_match("one name deleted");
  const json summary = h.ok("delete_file", {{"id", a}, {"name", "second"}})["summary"];
  expect_lists_match("both names in a deleted");
  // With both of a's names gone, c's own bytes are the file's full size.
  EXPECT_EQ(h.ok("get_node", {{"id", c}})["ownBytes"], bytes);
  EXPECT_EQ(summary["totalBytes"], bytes);
  // The total after the deletes matches a new scan of the same folder.
  EXPECT_EQ(summary["totalBytes"], scan(h, root)["totalBytes"]);
}
