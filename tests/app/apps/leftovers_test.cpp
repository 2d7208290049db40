#include <gtest/gtest.h>

#include <climits>
#include <map>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/apps/folder_size.h"
#include "app/apps/installed_apps.h"
#include "core/delete/protected_locations.h"
#include "core/path_key.h"
#include "fake_system.h"
#include "support/folder_chain.h"
#include "support/private_mounts.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace halvex;
using namespace halvex::apps;

namespace {
UninstallEntry entry(std::string name, std::optional<std::string> publisher) {
  UninstallEntry e;
  e.id = "deb\\x";
  e.name = std::move(name);
  e.publisher = std::move(publisher);
  e.uninstall_string = "true";
  return e;
}

// The leftovers of one app that is the only one installed.
std::vector<Leftover> find_leftovers(const UninstallEntry& e, const std::vector<std::string>& bases) {
  return LeftoverFinder({e}, bases, build_protected_locations()).find(e);
}

// The leftover paths of every listed app, by id.
std::map<std::string, std::vector<std::string>> leftovers_by_id(const std::vector<InstalledApp>& apps) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& app : apps) {
    auto& paths = out[app.id];
    for (const auto& l : app.leftovers) paths.push_back(l.path);
  }
  return out;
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
  EXPECT_EQ(found[0], (Leftover{roaming + "/Foo", test::allocated_bytes(roaming + "/Foo/settings"), true}));
  EXPECT_EQ(found[1], (Leftover{local + "/Acme/Foo", test::allocated_bytes(local + "/Acme/Foo/cache"), true}));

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
  EXPECT_EQ(file[0], (Leftover{dir / "FileApp", test::allocated_bytes(dir / "FileApp"), false}));
  EXPECT_TRUE(find_leftovers(entry("LinkApp", std::nullopt), {dir.path()}).empty());
}

// What the desktop or another app also uses is never offered, though it exists: a Flatpak's
// leftover is its own data folder alone, and the folders named after an app are neither a
// folder the desktop shares nor one that another installed app also names.
TEST(Leftovers, BelongToOneAppAlone) {
  test::FakeSystem sys;
  const std::string config = sys.home + "/.config", share = sys.user_data;
  sys.app_package("signal-desktop", "Signal");
  sys.flatpak(sys.user_flatpak(), "org.signal.Signal", "Signal");
  sys.flatpak(sys.user_flatpak(), "org.example.Keys", "keyrings");
  // Installed for the system and for the user: one data folder that both use.
  sys.flatpak(sys.system_flatpak(), "org.example.Twice", "Twice");
  sys.flatpak(sys.user_flatpak(), "org.example.Twice", "Twice");
  sys.app_package("notes-one", "Notes", "1");
  sys.app_package("notes-two", "Notes", "2");
  sys.app_package("apps-named", "applications");
  sys.app_package("flatpak-named", "flatpak");
  sys.app_package("trash-named", "Trash");
  sys.app_package("mimeapps-named", "mimeapps.list");
  sys.app_package("capital-named", "Applications", "2");  // another folder than "applications" here
  test::write_file(config + "/Signal/config.json", 10);
  test::write_file(share + "/keyrings/login.keyring", 10);
  test::write_file(sys.home + "/.var/app/org.example.Keys/data", 10);
  test::write_file(sys.home + "/.var/app/org.example.Twice/data", 10);
  test::write_file(config + "/Notes/notes.db", 10);
  test::write_file(share + "/applications/mine.desktop", 10);
  test::write_file(share + "/Trash/files/old", 10);
  test::write_file(config + "/mimeapps.list", 10);
  test::write_file(share + "/Applications/own", 10);

  auto found = leftovers_by_id(list_installed_apps(sys.catalog(), {config, share}, build_protected_locations()));
  using Paths = std::vector<std::string>;
  EXPECT_EQ(found["deb\\signal-desktop"], Paths{config + "/Signal"});
  EXPECT_EQ(found["flatpak-user\\org.signal.Signal"], Paths{});
  EXPECT_EQ(found["flatpak-user\\org.example.Keys"], Paths{sys.home + "/.var/app/org.example.Keys"});
  EXPECT_EQ(found["deb\\capital-named"], Paths{share + "/Applications"});
  for (const char* id : {"flatpak-system\\org.example.Twice", "deb\\notes-one", "deb\\notes-two", "deb\\apps-named", "deb\\flatpak-named", "deb\\trash-named",
                         "deb\\mimeapps-named"}) {
    ASSERT_TRUE(found.contains(id)) << id;
    EXPECT_EQ(found[id], Paths{}) << id;
  }
  EXPECT_EQ(found.size(), 11u);  // the user's Twice is a repeat of the system's
}

// A place inside or above another app's, and a protected location, are no leftover either.
TEST(Leftovers, NeitherNestedInAnotherAppsNorProtected) {
  test::TempDir dir;
  const std::string home = dir / "home", base = home + "/.local";
  MemoryCatalog catalog({entry("Acme", std::nullopt), entry("Foo", "Acme"), entry("share", std::nullopt)});
  catalog.listed[0].id = "deb\\acme";
  catalog.listed[1].id = "deb\\foo";
  catalog.listed[2].id = "deb\\share";
  test::make_dirs(base + "/Acme/Foo");
  test::make_dirs(base + "/Foo");
  test::make_dirs(base + "/share");

  // A base holding a protected folder: the profile's data folder.
  auto found = leftovers_by_id(list_installed_apps(catalog, {base}, protected_locations_for(path_key(home))));
  EXPECT_EQ(found["deb\\acme"], std::vector<std::string>{});
  EXPECT_EQ(found["deb\\foo"], std::vector<std::string>{base + "/Foo"});
  EXPECT_EQ(found["deb\\share"], std::vector<std::string>{});
}

// A settings or data folder set to the home folder, or to a folder above it, holds the
// person's own files (a synced Zotero, Nextcloud or Dropbox folder): nothing there is offered.
TEST(Leftovers, NothingWhenTheBaseIsTheHomeFolderOrAboveIt) {
  test::TempDir dir;
  test::make_dirs(dir / "home/Zotero");
  test::make_dirs(dir / "home/.config/Zotero");
  test::make_dirs(dir / "Zotero");
  const std::string home = canonical_path(dir / "home").value();
  test::ScopedEnv home_env("HOME", home);
  const UninstallEntry zotero = entry("Zotero", std::nullopt);
  auto offered = [&] {
    return leftovers_by_id(list_installed_apps(MemoryCatalog({zotero}), leftover_bases(), build_protected_locations()))
        [zotero.id];
  };
  {
    test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(offered(), std::vector<std::string>{home + "/.config/Zotero"});  // the usual place still offers
  }
  const std::string above = canonical_path(dir.path()).value();
  for (const std::string var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    for (const std::string& base : {home, home + "/", above}) {
      test::ScopedEnv other(var == "XDG_CONFIG_HOME" ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME", home + "/.local/none");
      test::ScopedEnv set(var, base);
      EXPECT_EQ(offered(), std::vector<std::string>{}) << var << "=" << base;
    }
  EXPECT_TRUE(test::path_exists(home + "/Zotero"));
}

TEST(FolderSize, SumsTheWholeSubtreeWithoutFollowingLinks) {
  test::TempDir dir;
  test::write_file(dir / "f/a", 5000);
  test::write_file(dir / "f/sub/deeper/b", 1);
  test::write_file(dir / "outside", 100000);
  test::make_symlink(dir / "outside", dir / "f/link");
  test::make_symlink(dir.path(), dir / "f/sub/loop");
  EXPECT_EQ(folder_size(dir / "f"), test::allocated_bytes(dir / "f/a") + test::allocated_bytes(dir / "f/sub/deeper/b"));
  EXPECT_EQ(folder_size(dir / "missing"), 0u);
  test::make_symlink(dir / "f", dir / "link-to-f");
  EXPECT_EQ(folder_size(dir / "link-to-f"), 0u);
}

TEST(FolderSize, DeepChainDoesNotExhaustTheStack) {
  test::TempDir dir;
  std::string path = dir.path();
  for (int i = 0; i < 300; ++i) path += "/d";  // about 600 bytes: within PATH_MAX, deep enough
  test::write_file(path + "/leaf", 1);
  EXPECT_EQ(folder_size(dir.path()), test::allocated_bytes(path + "/leaf"));
}

TEST(FolderSize, ATreeDeeperThanAPathMayBeLongIsCountedToItsBottom) {
  test::TempDir dir;
  // 200 levels of 30-byte names: about 6,200 bytes of path, beyond PATH_MAX.
  test::FolderChain chain(dir.path(), 200, std::string(30, 'd'));
  ASSERT_GT(chain.path().size(), size_t{PATH_MAX});
  chain.write_bottom("leaf", 5000);
  test::write_file(dir / "top", 1);
  // The leaf's path is too long to read its allocation by: a file of its size beside the
  // chain has the same, and is taken off again.
  test::write_file(dir / "like-leaf", 5000);
  const uint64_t leaf = test::allocated_bytes(dir / "like-leaf");
  std::filesystem::remove(dir / "like-leaf");
  EXPECT_EQ(folder_size(dir.path()), leaf + test::allocated_bytes(dir / "top"));
  EXPECT_TRUE(chain.take_down());
}

TEST(FolderSize, AFileMountedBelowIsNotCounted) {
  // Mounted folders are covered below; a file mounted over a name shows another place's data.
  test::TempDir dir;
  const std::string root = dir / "f";
  test::write_file(root + "/plain", 100);
  test::write_file(root + "/mounted", 0);  // outside is mounted over it
  test::write_file(dir / "outside", 30000);
  const uint64_t plain = test::allocated_bytes(root + "/plain");
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::bind_mount(dir / "outside", root + "/mounted")) return std::string(test::kCannotMount);
    const uint64_t size = folder_size(root);
    return size == plain ? std::string() : "counted " + std::to_string(size) + " bytes, not " + std::to_string(plain);
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST(FolderSize, MountsBelowAreNotEntered) {
  // A child with a mount namespace of its own mounts a tmpfs and a bind mount (same device)
  // below the folder and waits; the measurement looks at its view of the folder through
  // /proc/<child>/root, so no mount is ever seen outside the test.
  test::TempDir dir;
  const std::string f = dir / "f";
  test::write_file(f + "/own", 1);
  const uint64_t own = test::allocated_bytes(f + "/own");
  test::make_dirs(f + "/tmpfs");
  test::make_dirs(f + "/bound");
  test::write_file(dir / "elsewhere/big", 100000);
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    char status = 'y';
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", (f + "/tmpfs").c_str(), "tmpfs", 0, nullptr) != 0 ||
        ::mount((dir / "elsewhere").c_str(), (f + "/bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
      status = 'n';
    else
      test::write_file(f + "/tmpfs/inside", 100000);
    (void)!::write(ready[1], &status, 1);
    char byte;
    (void)!::read(release[0], &byte, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char status = 'n';
  (void)!::read(ready[0], &status, 1);
  const uint64_t seen = status == 'y' ? folder_size("/proc/" + std::to_string(pid) + "/root" + f) : 0;
  ::close(release[1]);
  ::close(ready[0]);
  int exit_status = 0;
  ASSERT_EQ(::waitpid(pid, &exit_status, 0), pid);
  if (status != 'y') GTEST_SKIP() << "mounting in a private mount namespace is not allowed here";
  EXPECT_EQ(seen, own);
}

// A leftover that is a mount point shows another volume: it is not offered, so that volume's
// size never counts. A new file system and a bind mount (same device) alike.
TEST(Leftovers, AMountPointIsNoLeftover) {
  test::TempDir dir;
  const std::string base = dir / "base";
  test::make_dirs(base + "/Tmpfs");
  test::make_dirs(base + "/Bound");
  test::write_file(base + "/Plain/settings", 10);
  test::write_file(dir / "elsewhere/big", 100000);
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::mount_tmpfs(base + "/Tmpfs") || !test::bind_mount(dir / "elsewhere", base + "/Bound"))
      return std::string(test::kCannotMount);
    test::write_file(base + "/Tmpfs/big", 100000);
    test::Failures failures;
    for (const char* name : {"Tmpfs", "Bound"})
      failures.check(find_leftovers(entry(name, std::nullopt), {base}).empty(), std::string(name) + " offered");
    failures.check(find_leftovers(entry("Plain", std::nullopt), {base}).size() == 1, "Plain not offered");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

// A base folder whose content is the system's or many places' (an XDG variable set to "/", a
// system folder or /home) offers nothing; a relative XDG variable is ignored, as the XDG rules
// say, and the usual folder is used.
TEST(Leftovers, NothingDirectlyInTheDriveRootASystemFolderOrASharedFolder) {
  test::TempDir dir;
  const std::string home = dir / "home";
  test::make_dirs(home + "/.config");
  test::ScopedEnv home_env("HOME", home);
  const ProtectedLocations locations = build_protected_locations();
  for (const char* base : {"/", "//", "/usr/share", "/etc", "/home", "/media", "/tmp"}) {
    const UninstallEntry e = entry("data", "backup");
    EXPECT_EQ(LeftoverFinder({e}, {base}, locations).own_places(e), std::vector<std::string>{}) << base;
  }
  // A base spelled to lead there is judged where it leads.
  const UninstallEntry e = entry("data", std::nullopt);
  for (const char* base : {"/usr/..", "/home/../usr/share"})
    EXPECT_EQ(LeftoverFinder({e}, {base}, locations).own_places(e), std::vector<std::string>{}) << base;

  test::ScopedEnv config_env("XDG_CONFIG_HOME", "relative/config"), data_env("XDG_DATA_HOME", "/");
  EXPECT_EQ(LeftoverFinder({e}, leftover_bases(), locations).own_places(e),
            std::vector<std::string>{canonical_path(home).value() + "/.config/data"});
}
