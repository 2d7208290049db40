// The answers of every command, and the messages of every progress channel, as the real back
// end gives them on a small tree, checked against the interface's declared types by the
// interface's own type checker (ui/scripts/check-contract.mjs). A field renamed, added or
// dropped on either side fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "command_harness.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// root/
//   node_modules/ (Safe by rule)  250 small files: enough for delete progress messages
//   .git/ (Critical by rule)      config
//   docs/                         report.pdf, notes.txt, copy.txt (= notes.txt)
void make_tree(const std::string& root) {
  for (int i = 0; i < 250; ++i) write_file(root + "/node_modules/pkg/f" + std::to_string(i), 10);
  write_file(root + "/.git/config", 100);
  write_file(root + "/docs/report.pdf", 5000);
  write_text(root + "/docs/notes.txt", "the same words");
  write_text(root + "/docs/copy.txt", "the same words");
}

std::string channel(uint32_t id) { return "__CHANNEL__:" + std::to_string(id); }

}  // namespace

TEST(Contract, EveryAnswerAndProgressMessageMatchesTheInterfaceTypes) {
  CommandHarness h;
  const std::string root = h.dir() / "project";
  make_tree(root);
  json answers = json::object();
  json channels = json::object();

  answers["app_info"] = h.ok("app_info");
  h.picker().answer = [&] { return commands::PickedItem{commands::PickedItem::Kind::path, root}; };
  answers["pick_folder"] = h.ok("pick_folder");

  answers["start_scan"] = h.ok("start_scan", {{"root", root}, {"onProgress", channel(1)}});
  channels["start_scan"] = h.channel(1).messages_checked();
  answers["get_summary"] = h.ok("get_summary");
  answers["get_children"] =
      h.ok("get_children", {{"id", 0}, {"sort", "size"}, {"dir", "desc"}, {"offset", 0}, {"limit", 5000}});
  const uint32_t docs = child_id(h, 0, "docs");
  const uint32_t modules = child_id(h, 0, "node_modules");
  const uint32_t git = child_id(h, 0, ".git");
  answers["get_node"] = h.ok("get_node", {{"id", docs}});
  answers["get_ancestors"] = h.ok("get_ancestors", {{"id", docs}});
  answers["set_mark"] = h.ok("set_mark", {{"id", docs}, {"rating", "warning"}});
  answers["list_files"] = h.ok("list_files", {{"id", docs}});
  answers["reveal"] = h.ok("reveal", {{"id", docs}, {"file", "notes.txt"}});
  // The Critical folder is refused: the report carries a failure.
  answers["delete_safe"] = h.ok("delete_safe", {{"ids", {modules, git}}, {"onProgress", channel(2)}});
  channels["delete_safe"] = h.channel(2).messages_checked();
  answers["delete_file"] = h.ok("delete_file", {{"id", docs}, {"name", "report.pdf"}, {"confirm", nullptr}});

  // A second scan of the changed tree, for a comparison with changes in it.
  h.ok("start_scan", {{"root", root}, {"onProgress", channel(3)}});
  answers["list_scans"] = h.ok("list_scans");
  ASSERT_EQ(answers["list_scans"].size(), 2u);
  const auto newer = answers["list_scans"][0]["id"], older = answers["list_scans"][1]["id"];
  answers["compare_scans"] = h.ok("compare_scans", {{"a", older}, {"b", newer}});
  answers["delete_scan_record"] = h.ok("delete_scan_record", {{"id", older}});

  answers["find_dupes"] = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", channel(4)}});
  channels["find_dupes"] = h.channel(4).messages_checked();
  answers["delete_dupes"] = h.ok(
      "delete_dupes", {{"selections", {{{"group", answers["find_dupes"]["groups"][0]["id"]}, {"index", 1}}}},
                       {"resultId", answers["find_dupes"]["resultId"]}});

  apps::UninstallEntry app;
  app.id = "flatpak-user\\Viewer";
  app.name = "Viewer";
  app.uninstall_string = "true";
  app.version = "1.0";
  h.installed_apps().listed = {app};
  answers["list_apps"] = h.ok("list_apps");
  answers["uninstall_app"] = h.ok("uninstall_app", {{"id", app.id},
                                                    {"removeApp", true},
                                                    {"leftovers", json::array()},
                                                    {"listId", answers["list_apps"][0]["listId"]}});
  answers["cancel_job"] = h.ok("cancel_job");

  // Empty lists would check nothing of their items' records.
  for (const char* list : {"start_scan", "delete_safe", "find_dupes"}) EXPECT_FALSE(channels[list].empty()) << list;
  EXPECT_FALSE(answers["delete_safe"]["report"]["failures"].empty());
  EXPECT_FALSE(answers["compare_scans"]["changes"].empty());
  EXPECT_FALSE(answers["find_dupes"]["groups"].empty());
  EXPECT_FALSE(answers["list_files"].empty());

  // Kept in the build folder for a look when the check fails.
  const std::filesystem::path out = HALVEX_CONTRACT_DIR;
  std::filesystem::create_directories(out);
  const auto file = out / "answers.json";
  std::ofstream(file) << json{{"commands", answers}, {"channels", channels}}.dump(2) << '\n';
  const std::string check = "node '" HALVEX_UI_DIR "/scripts/check-contract.mjs' '" + file.string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << "the answers in " << file << " do not match ui/src/bridge/types.ts";
}
