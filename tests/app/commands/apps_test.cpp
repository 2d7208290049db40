// list_apps and uninstall_app on a fake system: what the list offers as leftovers, and what an
// uninstall of leftovers alone may reach.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../apps/fake_system.h"
#include "app/apps/dpkg_packages.h"
#include "command_harness.h"
#include "core/path_key.h"
#include "support/scoped_env.h"

using namespace halvex;
using namespace halvex::test;

// A launcher without a name, a blank name, or a name that is the name of a base folder nested
// in the other never makes a base folder a leftover: the settings folder lies outside the home
// folder (not protected) and the data folder inside it.
TEST(AppCommands, NoLeftoverIsABaseFolderOrOutsideOne) {
  FakeSystem sys;
  const std::string config = sys.dir / "elsewhere/config";
  const std::string share = config + "/share";
  write_file(config + "/other-app/settings", 10);
  write_file(share + "/other-app/data", 10);
  ScopedEnv config_home("XDG_CONFIG_HOME", config), data_home("XDG_DATA_HOME", share);

  sys.package("nameless", "Status: install ok installed\nVersion: 1", {"/usr/share/applications/nameless.desktop"});
  sys.launcher("nameless.desktop", "");
  // The Debian reader's own entry (while it gives one), and the names such an entry may have.
  std::vector<apps::UninstallEntry> cases = apps::read_dpkg_packages(sys.root);
  int n = 0;
  for (const char* name : {"", " ", "\t", "share"}) {
    apps::UninstallEntry e;
    e.id = "deb\\app" + std::to_string(++n);
    e.name = name;
    e.uninstall_string = "true";
    cases.push_back(e);
  }
  CommandHarness h;
  // One app installed at a time: two apps naming the same place would both lose it anyway.
  for (const auto& entry : cases) {
    h.installed_apps().listed = {entry};
    const json apps = h.ok("list_apps");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]["leftovers"], json::array()) << entry.id;
    for (const std::string& base : {config, config + "/", share}) {
      const Answer a = h.call("uninstall_app", {{"id", entry.id},
                                                {"removeApp", false},
                                                {"leftovers", {base}},
                                                {"listId", apps[0]["listId"]}});
      EXPECT_FALSE(a.ok) << entry.id << " " << base << ": " << a.text;
    }
  }
  EXPECT_TRUE(path_exists(config + "/other-app/settings"));
  EXPECT_TRUE(path_exists(share + "/other-app/data"));
}

// A file with several names counts once in the app's size and in its leftovers' sizes, as the
// scan counts it, wherever its other names are.
TEST(AppCommands, AFileWithSeveralNamesCountsOnce) {
  FakeSystem sys;
  const std::string deploy = sys.flatpak(sys.user_flatpak(), "org.example.Linked");
  const std::string data = sys.home + "/.var/app/org.example.Linked";
  write_file(data + "/cache/blob", 5000);
  for (const std::string& name : {deploy + "/files/bin/tool-again", deploy + "/files/tool-too"})
    ASSERT_EQ(::link((deploy + "/files/bin/tool").c_str(), name.c_str()), 0);
  for (const std::string& name : {data + "/cache/blob-again", data + "/blob-too", sys.dir / "blob-outside"})
    ASSERT_EQ(::link((data + "/cache/blob").c_str(), name.c_str()), 0);
  ScopedEnv config_home("XDG_CONFIG_HOME", sys.home + "/.config"), data_home("XDG_DATA_HOME", sys.user_data);

  CommandHarness h;
  h.installed_apps().listed = sys.catalog().entries();
  const json apps = h.ok("list_apps");
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0]["bytes"], allocated_bytes(deploy + "/files/bin/tool"));
  ASSERT_EQ(apps[0]["leftovers"].size(), 1u);
  EXPECT_EQ(apps[0]["leftovers"][0]["bytes"], allocated_bytes(data + "/cache/blob"));
}

// An uninstall names the list it was chosen from. Once a newer list replaced it, nothing is
// deleted, not even a folder of a leftover's name made since, and the answer asks for a
// refresh; chosen from the newer list, the same leftover is deleted.
TEST(AppCommands, AnUninstallActsOnlyOnTheListItWasChosenFrom) {
  TempDir dir;
  const std::string config = dir / "config";
  write_file(config + "/Foo/old", 10);
  ScopedEnv config_home("XDG_CONFIG_HOME", config), data_home("XDG_DATA_HOME", dir / "share");
  apps::UninstallEntry foo;
  foo.id = "deb\\foo";
  foo.name = "Foo";
  foo.uninstall_string = "true";
  CommandHarness h;
  h.installed_apps().listed = {foo};

  const json first = h.ok("list_apps");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0]["leftovers"].size(), 1u);
  const json leftover = first[0]["leftovers"][0]["path"];
  std::filesystem::remove_all(config + "/Foo");
  write_file(config + "/Foo/precious", 10);
  const json second = h.ok("list_apps");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first[0]["listId"], second[0]["listId"]);

  auto uninstall = [&](const json& list_id) {
    return h.call("uninstall_app",
                  {{"id", foo.id}, {"removeApp", false}, {"leftovers", {leftover}}, {"listId", list_id}});
  };
  const Answer stale = uninstall(first[0]["listId"]);
  EXPECT_FALSE(stale.ok);
  EXPECT_EQ(stale.text, "The app list changed; refresh the list.");
  EXPECT_TRUE(path_exists(config + "/Foo/precious"));
  const Answer fresh = uninstall(second[0]["listId"]);
  EXPECT_TRUE(fresh.ok) << fresh.text;
  EXPECT_FALSE(path_exists(config + "/Foo"));
}

// The folder holding the history file is never an app's leftover, even for an app of its name:
// not offered, and kept when an uninstall names it anyway.
TEST(AppCommands, TheHistorysFolderIsNoAppsLeftover) {
  TempDir top;
  std::filesystem::create_directories(top / "config");
  ScopedEnv config_home("XDG_CONFIG_HOME", top / "config"), data_home("XDG_DATA_HOME", top / "share"),
      temp("TMPDIR", top / "config");
  CommandHarness h;  // its history file lies in a folder of the settings folder
  const std::filesystem::path folder = h.dir().path();
  apps::UninstallEntry app;
  app.id = "deb\\history-namesake";
  app.name = folder.filename().string();
  app.uninstall_string = "true";
  h.installed_apps().listed = {app};

  const json apps = h.ok("list_apps");
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0]["leftovers"], json::array()) << apps.dump();
  h.call("uninstall_app",
         {{"id", app.id}, {"removeApp", false}, {"leftovers", {folder.string()}}, {"listId", apps[0]["listId"]}});
  EXPECT_TRUE(path_exists(h.dir() / "halvex.db"));
  EXPECT_TRUE(h.ok("list_scans", json::object()).is_array());
}
