#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/apps/installed_apps.h"
#include "app/apps/uninstall.h"
#include "core/delete/known_way.h"
#include "core/delete/protected_locations.h"
#include "fake_system.h"
#include "support/private_mounts.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace halvex;
using namespace halvex::apps;
namespace fs = std::filesystem;

namespace {

// Runs programs for real but records every call.
struct CountingLauncher : Launcher {
  // mutable because the Launcher methods are const. Each run_and_wait adds one, so tests can tell
  // whether the uninstaller started.
  mutable int runs = 0;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>& argv) const override {
    ++runs;
    // Forwards to the real launcher, so the uninstall string really runs and its exit code is
    // real.
    return system_launcher().run_and_wait(argv);
  }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>&) const override { return Unit{}; }
  bool show_items(const std::string&) const override { return true; }
  Result<Unit, std::string> open_folder(const std::string&) const override { return Unit{}; }
};

// Stands in for an uninstaller: does what one might do to the leftovers, checked before it
// started, while it runs.
struct ActingLauncher : Launcher {
  // Called once for each run_and_wait in place of an uninstaller. Its changes land between the
  // listing and the deletion.
  std::function<void()> act;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override {
    act();
    // Exit code 0 lets the run go on to delete the leftovers.
    return 0u;
  }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>&) const override { return Unit{}; }
  bool show_items(const std::string&) const override { return true; }
  Result<Unit, std::string> open_folder(const std::string&) const override { return Unit{}; }
};

// Where the list the user was shown found the leftovers of `id`: what uninstalling it relies on.
std::vector<LeftoverPlace> listed_places(const AppCatalog& catalog, const std::vector<std::string>& bases,
                                         const ProtectedLocations& protected_locations, const std::string& id) {
  // Lists every app afresh and returns the places of the first one with a matching id. An unknown
  // id gives no places.
  for (auto& app : list_installed_apps(catalog, bases, protected_locations))
    if (app.id == id) return app.leftover_places;
  return {};
}

// Protected places that stay as given, however often they are asked for.
ResolveProtected fixed(const ProtectedLocations& places) {
  // Captures `places` by reference, so the caller's ProtectedLocations must outlive the returned
  // function.
  return [&places] { return places; };
}

// A temporary base holding two leftover candidates for an app named Foo from publisher Acme:
// base/Foo with a 5000-byte file, and base/Acme/Foo with a 10-byte one.
struct Fixture {
  test::TempDir dir;
  std::string base = dir / "base";
  MemoryCatalog catalog;
  CountingLauncher launcher;
  ProtectedLocations protected_locations = build_protected_locations();

  Fixture() {
    test::write_file(base + "/Foo/a", 5000);
    test::write_file(base + "/Acme/Foo/b", 10);
  }
  // Replaces the catalog's contents with the single entry deb\foo. Calling it again swaps in a new
  // uninstall string.
  void app(const std::string& uninstall) {
    UninstallEntry foo;
    foo.id = "deb\\foo";
    foo.name = "Foo";
    foo.publisher = "Acme";
    foo.uninstall_string = uninstall;
    catalog.listed = {foo};
  }
  Result<DeleteReport, UninstallError> run(const std::string& id, bool uninstaller,
                                           const std::vector<std::string>& leftovers) {
    // The places are listed just before the run, so each f.run sees what the list would show at
    // that moment.
    return run_uninstall(id, uninstaller, leftovers, listed_places(catalog, {base}, protected_locations, id),
                         fixed(protected_locations), catalog, {base}, launcher);
  }
};

}  // namespace

TEST(Uninstall, RefusesBeforeAnythingRuns) {
  Fixture f;
  f.app("exit 0");
  // The id is not in the catalog, so the request is refused with a hint to refresh.
  auto missing = f.run("deb\\other", true, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "app not found; refresh the list");

  // One chosen path outside the listed places fails the whole request. The uninstaller never runs,
  // and even the valid base/Foo is kept.
  auto foreign = f.run("deb\\foo", true, {f.base + "/Foo", f.dir / "elsewhere"});
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().text(), "that leftover does not belong to this app");
  EXPECT_EQ(f.launcher.runs, 0);
  EXPECT_TRUE(fs::exists(f.base + "/Foo/a"));
}

TEST(Uninstall, ExitStatusFailsAndKeepsLeftovers) {
  struct Case {
    std::string script;
    std::string text;
  };
  // 137 is 128 + 9: the shell killed by signal 9 is reported with that exit code, and the text
  // passes it on.
  const Case cases[] = {
      {"exit 102", "the uninstaller exited with exit code: 102"},
      {"kill -9 $$", "the uninstaller exited with exit code: 137"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.app(c.script);
    auto r = f.run("deb\\foo", true, {f.base + "/Foo"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), c.text);
    // After a failed uninstaller, the chosen leftover is still there.
    EXPECT_TRUE(fs::exists(f.base + "/Foo/a"));
  }
  // 0x7fffffff is printed in decimal as 2147483647, while 0xC0000005 is printed in lowercase hex.
  EXPECT_EQ(exit_status_text(0xC0000005u), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(0x7fffffffu), "exit code: 2147483647");
}

TEST(Uninstall, RunsTheStringAsGivenThenDeletesLeftovers) {
  Fixture f;
  const std::string marker = f.dir / "ran";
  // The marker file shows that the string ran through a shell, with && honoured.
  f.app("touch '" + marker + "' && exit 0");
  // bytes_freed is compared with the space the two files take on disk, not with their 5010 bytes
  // of content.
  const uint64_t files = test::allocated_bytes(f.base + "/Foo/a") + test::allocated_bytes(f.base + "/Acme/Foo/b");
  // The trailing slash on base/Foo/ still names the listed leftover.
  auto r = f.run("deb\\foo", true, {f.base + "/Foo/", f.base + "/Acme/Foo"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(r->files_deleted, 2u);
  // Two folders (Foo and Acme/Foo) and two files (a and b).
  EXPECT_EQ(r->folders_deleted, 2u);
  EXPECT_EQ(r->bytes_freed, files);
  EXPECT_TRUE(r->failures.empty());
  EXPECT_FALSE(fs::exists(f.base + "/Foo"));
  EXPECT_TRUE(fs::exists(f.base + "/Acme"));  // the publisher's folder stays
}

TEST(Uninstall, AFolderDifferingFromALeftoverOnlyInCaseIsForeign) {
  Fixture f;
  f.app("exit 0");
  // FOO is a separate folder beside Foo, and only Foo is the app's leftover.
  test::write_file(f.base + "/FOO/unrelated", 10);  // a different folder on this file system
  auto r = f.run("deb\\foo", false, {f.base + "/FOO"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "that leftover does not belong to this app");
  EXPECT_TRUE(fs::exists(f.base + "/Foo"));
  EXPECT_TRUE(fs::exists(f.base + "/FOO/unrelated"));
}

TEST(Uninstall, ALeftoverShownWithAReplacementCharacterIsDeletedByItsRealBytes) {
  Fixture f;
  f.app("exit 0");
  // A settings folder whose name is not UTF-8, shown with U+FFFD, beside a folder that really
  // is named with U+FFFD.
  const std::string real = f.dir / "r\xff", look_alike = f.dir / "r\xEF\xBF\xBD";
  test::write_file(real + "/Foo/a", 10);
  test::write_file(look_alike + "/Foo/keep", 10);
  // With only `real` as a base, the chosen text can match just the place real/Foo. That place is
  // deleted by its real bytes, and the look-alike folder is kept.
  auto one = run_uninstall("deb\\foo", false, {look_alike + "/Foo"},
                           listed_places(f.catalog, {real}, f.protected_locations, "deb\\foo"), fixed(f.protected_locations),
                           f.catalog, {real}, f.launcher);
  ASSERT_TRUE(one.ok()) << one.error().text();
  EXPECT_FALSE(fs::exists(real + "/Foo"));
  EXPECT_TRUE(fs::exists(look_alike + "/Foo/keep"));

  // Two leftovers shown with the same text: the chosen text names neither for sure.
  const std::string other = f.dir / "r\xfe";
  test::write_file(real + "/Foo/a", 10);
  test::write_file(other + "/Foo/b", 10);
  // real/Foo and other/Foo show the same text, so the choice matches two places and is refused.
  // Nothing is deleted.
  auto both = run_uninstall("deb\\foo", false, {look_alike + "/Foo"},
                            listed_places(f.catalog, {real, other}, f.protected_locations, "deb\\foo"),
                            fixed(f.protected_locations), f.catalog, {real, other}, f.launcher);
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().text(), "that leftover does not belong to this app");
  EXPECT_TRUE(fs::exists(real + "/Foo/a"));
  EXPECT_TRUE(fs::exists(other + "/Foo/b"));
}

TEST(Uninstall, ALinkTheUninstallerPutsOnTheWayIsNotFollowed) {
  struct Case {
    const char* what;
    std::string chosen;    // below the base
    std::string replaced;  // below the base: moved to "moved", and a link to it put in its place
    std::string kept;      // below "moved": must survive
  };
  // The first case replaces base/Foo itself with a link. The second replaces base/Acme, so the way
  // to base/Acme/Foo now goes through a link.
  const Case cases[] = {
      {"the leftover itself", "Foo", "Foo", "a"},
      {"a folder on the way", "Acme/Foo", "Acme", "Foo/b"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.app("exit 0");
    const std::string moved = f.dir / "moved";
    ActingLauncher swapper;
    // Runs in place of the uninstaller: moves the real folder aside and leaves a symlink to it at
    // the old path.
    swapper.act = [&] {
      fs::rename(f.base + "/" + c.replaced, moved);
      test::make_symlink(moved, f.base + "/" + c.replaced);
    };
    auto r = run_uninstall("deb\\foo", true, {f.base + "/" + c.chosen},
                           listed_places(f.catalog, {f.base}, f.protected_locations, "deb\\foo"), fixed(f.protected_locations),
                           f.catalog, {f.base}, swapper);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().text();
    EXPECT_TRUE(fs::exists(moved + "/" + c.kept)) << c.what;
    // Nothing is deleted, and the one failure row gives changedSinceShown as the reason.
    EXPECT_EQ(r->files_deleted + r->folders_deleted, 0u) << c.what;
    ASSERT_EQ(r->failures.size(), 1u) << c.what;
    EXPECT_EQ(r->failures[0].reason, FailureReason::changedSinceShown) << c.what;
  }
}

TEST(Uninstall, AMountTheUninstallerMakesOnOrInsideALeftoverIsNeverEntered) {
  Fixture f;
  f.app("exit 0");
  test::write_file(f.dir / "elsewhere/keep", 10);
  test::make_dirs(f.base + "/Acme/Foo/mnt");
  // The body returns its findings as text instead of asserting, and an empty string means every
  // check passed.
  const std::string answer = test::run_with_private_mounts([&] {
    ActingLauncher mounter;
    bool mounted = false;
    mounter.act = [&] {
      // Bind-mounts another folder over base/Foo and a tmpfs inside base/Acme/Foo. If either mount
      // fails, mounted stays false and the test is skipped.
      mounted = test::bind_mount(f.dir / "elsewhere", f.base + "/Foo") && test::mount_tmpfs(f.base + "/Acme/Foo/mnt");
      if (mounted) test::write_file(f.base + "/Acme/Foo/mnt/on-other-device", 10);
    };
    auto r = run_uninstall("deb\\foo", true, {f.base + "/Foo", f.base + "/Acme/Foo"},
                           listed_places(f.catalog, {f.base}, f.protected_locations, "deb\\foo"), fixed(f.protected_locations),
                           f.catalog, {f.base}, mounter);
    // Returns before the checks, which would prove nothing without the mounts.
    if (!mounted) return std::string(test::kCannotMount);
    test::Failures failures;
    failures.check(r.ok(), "the uninstall failed");
    failures.check(test::path_exists(f.dir / "elsewhere/keep"), "the folder mounted over a leftover was entered");
    failures.check(test::path_exists(f.base + "/Acme/Foo/mnt/on-other-device"), "a mount inside a leftover was entered");
    failures.check(!test::path_exists(f.base + "/Acme/Foo/b"), "the file beside the mount was kept");
    // Only b, beside the mount point, may go, so exactly one file is deleted.
    failures.check(r.ok() && r->files_deleted == 1, "not exactly the one file beside the mount deleted");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST(Uninstall, APipeInALeftoverIsNeverOpened) {
  Fixture f;
  f.app("exit 0");
  test::make_fifo(f.base + "/Foo/pipe");  // no writer: opening it to read would wait for one
  const auto& foo = f.catalog.listed[0];
  // The size found equals the space taken by a alone, so the FIFO adds nothing and is not read.
  const auto found = LeftoverFinder(f.catalog.listed, {f.base}, f.protected_locations).find(foo);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], (Leftover{f.base + "/Foo", test::allocated_bytes(f.base + "/Foo/a"), true}));
  // The FIFO is removed along with the folder, and no failure row is left.
  auto r = f.run("deb\\foo", false, {f.base + "/Foo"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(r->failures.empty());
  EXPECT_FALSE(fs::exists(f.base + "/Foo"));
}

TEST(Uninstall, LeftoversOnlyNeverStartsTheUninstallerAndNothingChosenIsEmpty) {
  Fixture f;
  f.app("exit 1");
  // With the uninstaller not requested, "exit 1" never runs (runs stays 0) and the leftover is
  // still deleted.
  auto only_leftovers = f.run("deb\\foo", false, {f.base + "/Acme/Foo"});
  ASSERT_TRUE(only_leftovers.ok());
  EXPECT_EQ(f.launcher.runs, 0);
  EXPECT_EQ(only_leftovers->folders_deleted, 1u);

  f.app("exit 0");
  // The uninstaller is requested but no leftovers are chosen. The string runs once and every count
  // in the report is zero.
  auto nothing = f.run("deb\\foo", true, {});
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(f.launcher.runs, 1);
  EXPECT_EQ(nothing->files_deleted + nothing->folders_deleted + nothing->bytes_freed, 0u);
  EXPECT_TRUE(nothing->failures.empty());
}

TEST(Uninstall, APlaceThatIsNotTheAppsAloneIsForeignAndKept) {
  test::FakeSystem sys;
  const std::string config = sys.home + "/.config", share = sys.user_data;
  // Two packages share the name Notes, and others are named like shared folders such as
  // applications and keyrings. Each candidate folder matched below is one that is not the app's
  // alone.
  sys.app_package("apps-named", "applications", "1");
  sys.app_package("notes-one", "Notes", "1");
  sys.app_package("notes-two", "Notes", "2");
  sys.flatpak(sys.user_flatpak(), "org.example.Keys", "keyrings");
  test::write_file(share + "/applications/mine.desktop", 10);
  test::write_file(config + "/Notes/notes.db", 10);
  test::write_file(share + "/keyrings/login.keyring", 10);
  const auto catalog = sys.catalog();
  CountingLauncher launcher;
  const std::pair<std::string, std::string> cases[] = {
      {"deb\\apps-named", share + "/applications"},
      {"deb\\notes-one", config + "/Notes"},
      {"flatpak-user\\org.example.Keys", share + "/keyrings"},
  };
  for (const auto& [id, path] : cases) {
    // The protected locations are rebuilt for each case.
    const auto protected_locations = build_protected_locations();
    auto r = run_uninstall(id, true, {path}, listed_places(catalog, {config, share}, protected_locations, id),
                           fixed(protected_locations), catalog, {config, share}, launcher);
    ASSERT_FALSE(r.ok()) << id;
    EXPECT_EQ(r.error().text(), "that leftover does not belong to this app") << id;
  }
  // All three requests were refused before any uninstaller started.
  EXPECT_EQ(launcher.runs, 0);
  EXPECT_TRUE(fs::exists(share + "/applications/mine.desktop"));
  EXPECT_TRUE(fs::exists(config + "/Notes/notes.db"));
  EXPECT_TRUE(fs::exists(share + "/keyrings/login.keyring"));
}

namespace {

// Puts stand-ins for the package tools first on PATH for the life of the object, so that an
// uninstall string runs them instead of anything real.
class StandInTools {
 public:
  explicit StandInTools(const std::string& bin) : old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
  }
  ~StandInTools() { ::setenv("PATH", old_path_.c_str(), 1); }
  // A copy would write the saved PATH back a second time when it is destroyed.
  StandInTools(const StandInTools&) = delete;
  StandInTools& operator=(const StandInTools&) = delete;

 private:
  std::string old_path_;
};

// A stand-in that records its arguments (one per line) and exits with `code`.
void stand_in(const std::string& path, const std::string& record, int code) {
  // Writes each argument on its own line to `record`, replacing what an earlier call wrote, then
  // exits with `code`.
  test::write_text(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\nexit " + std::to_string(code) + "\n");
  // owner_all gives the owner read, write and execute, so the shell can run the script.
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

TEST(Uninstall, PackageUninstallersRunThroughTheShellWithStandIns) {
  test::FakeSystem sys;
  // Names that no real system has: even a real tool found by mistake would remove nothing.
  sys.app_package("halvex-stand-in-app", "Stand-in App");
  sys.flatpak(sys.user_flatpak(), "org.halvex.StandIn", "Stand-in Flatpak");
  test::write_file(sys.home + "/.var/app/org.halvex.StandIn/cache/x", 10);
  const std::string bin = sys.dir / "bin", record = sys.dir / "record";
  stand_in(bin + "/pkexec", record, 0);
  stand_in(bin + "/flatpak", record, 0);
  StandInTools tools(bin);
  const auto catalog = sys.catalog();
  const auto protected_locations = build_protected_locations();
  auto read_record = [&] {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // Debian case with no leftovers and no listed places. The record shows that pkexec got dpkg
  // --remove and the package name.
  auto deb = run_uninstall("deb\\halvex-stand-in-app", true, {}, {}, fixed(protected_locations), catalog, {}, system_launcher());
  ASSERT_TRUE(deb.ok()) << deb.error().text();
  EXPECT_EQ(read_record(), "dpkg\n--remove\nhalvex-stand-in-app\n");

  const std::string data = sys.home + "/.var/app/org.halvex.StandIn";
  const std::string flatpak_id = "flatpak-user\\org.halvex.StandIn";
  // The Flatpak's ~/.var/app folder is the chosen leftover, and it must match the listed places.
  auto flat = run_uninstall(flatpak_id, true, {data}, listed_places(catalog, {}, protected_locations, flatpak_id),
                            fixed(protected_locations), catalog, {}, system_launcher());
  ASSERT_TRUE(flat.ok()) << flat.error().text();
  EXPECT_EQ(read_record(), "uninstall\n--noninteractive\n--user\norg.halvex.StandIn\n");
  // Two folders: the data folder and its cache subfolder.
  EXPECT_EQ(flat->folders_deleted, 2u);
  EXPECT_FALSE(fs::exists(data));

  // Without an authentication agent pkexec ends with 126 or 127: the uninstaller failed.
  stand_in(bin + "/pkexec", record, 126);
  auto refused = run_uninstall("deb\\halvex-stand-in-app", true, {}, {}, fixed(protected_locations), catalog, {}, system_launcher());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "the uninstaller exited with exit code: 126");
}

// A package tool that is not there is named, before anything runs or is deleted; the shell
// alone would only end with 127.
TEST(Uninstall, AMissingPackageToolIsNamed) {
  test::FakeSystem sys;
  sys.app_package("halvex-stand-in-app", "Stand-in App");
  sys.flatpak(sys.user_flatpak(), "org.halvex.StandIn", "Stand-in Flatpak");
  const std::string data = sys.home + "/.var/app/org.halvex.StandIn";
  test::write_file(data + "/cache/x", 10);
  const std::string bin = sys.dir / "bin", record = sys.dir / "record";
  test::make_dirs(bin);
  const auto catalog = sys.catalog();
  const auto protected_locations = build_protected_locations();
  struct Case {
    std::vector<std::string> present;  // stand-ins on PATH, nothing else
    std::string id;
    std::string missing;
  };
  const Case cases[] = {
      {{}, "deb\\halvex-stand-in-app", "pkexec"},
      {{"pkexec"}, "deb\\halvex-stand-in-app", "dpkg"},
      {{"pkexec", "dpkg"}, "flatpak-user\\org.halvex.StandIn", "flatpak"},
  };
  for (const auto& c : cases) {
    for (const auto& tool : c.present) stand_in(bin + "/" + tool, record, 0);
    test::ScopedEnv path("PATH", bin);
    // Only the Flatpak case chooses a leftover, to show it is kept when the tool is missing.
    const auto chosen = c.id.starts_with("flatpak") ? std::vector<std::string>{data} : std::vector<std::string>{};
    auto r = run_uninstall(c.id, true, chosen, listed_places(catalog, {}, protected_locations, c.id), fixed(protected_locations),
                           catalog, {}, system_launcher());
    ASSERT_FALSE(r.ok()) << c.id;
    EXPECT_EQ(r.error().text(), "could not start the uninstaller: the program " + c.missing + " was not found");
    EXPECT_FALSE(fs::exists(record)) << c.missing;
  }
  EXPECT_TRUE(fs::exists(data + "/cache/x"));
}

TEST(Uninstall, LeftoversBelowABaseSpelledAnotherWayAreShownAtTheirRealPlaceAndDeleted) {
  // Dotfile managers link ~/.config elsewhere, a home may be reached through a link, and the
  // variable may hold empty or "." names: each base is the folder the system reaches.
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> set_up;  // makes the real config folder dir/real
    std::string home;                                    // below dir
    std::optional<std::string> config_home;              // below dir
  };
  // The last two cases create no links. XDG_CONFIG_HOME becomes dir//real or dir/./real, which
  // both reach dir/real.
  const Case cases[] = {
      {"linked ~/.config", [](const std::string& d) { test::make_symlink(d + "/real", d + "/home/.config"); }, "home",
       std::nullopt},
      {"home reached through a link",
       [](const std::string& d) {
         test::make_symlink(d + "/real", d + "/home/.config");
         test::make_symlink(d + "/home", d + "/home-link");
       },
       "home-link", std::nullopt},
      {"a doubled separator", [](const std::string&) {}, "home", "//real"},
      {"a dot name", [](const std::string&) {}, "home", "/./real"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::make_dirs(dir / "home");
    test::write_file(dir / "real/Foo/settings", 10);
    c.set_up(dir.path());
    test::ScopedEnv home("HOME", dir / c.home);
    // An empty optional unsets the variable, so the config base comes from HOME/.config.
    test::ScopedEnv config("XDG_CONFIG_HOME", c.config_home ? std::optional(dir.path() + *c.config_home) : std::nullopt);
    test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    const auto bases = leftover_bases();
    const auto protected_locations = build_protected_locations();
    // However it is spelled, the real config folder is protected.
    EXPECT_TRUE(is_protected(protected_locations, dir / "real")) << c.what;

    MemoryCatalog catalog;
    UninstallEntry foo;
    foo.id = "deb\\foo";
    foo.name = "Foo";
    catalog.listed = {foo};
    const auto listed = listed_places(catalog, bases, protected_locations, "deb\\foo");
    ASSERT_EQ(listed.size(), 1u) << c.what;
    // The listed place holds the real path dir/real/Foo, not the linked or oddly spelled form.
    EXPECT_EQ(listed[0].real_path, dir / "real/Foo") << c.what;
    CountingLauncher launcher;
    auto r = run_uninstall("deb\\foo", false, {listed[0].real_path}, listed, fixed(protected_locations), catalog, bases,
                           launcher);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().text();
    EXPECT_TRUE(r->failures.empty()) << c.what << ": " << r->failures[0].message;
    EXPECT_EQ(r->files_deleted, 1u) << c.what;
    EXPECT_FALSE(fs::exists(dir / "real/Foo")) << c.what;
  }
}

TEST(Uninstall, WhatAMountInsideALeftoverHidWhenListedIsKeptOnceUncovered) {
  Fixture f;
  f.app("exit 0");
  test::write_file(f.base + "/Foo/mnt/hidden", 10);     // under a folder mount point
  test::write_file(f.base + "/Foo/settings.conf", 10);  // under a file mount point
  test::write_file(f.dir / "other.conf", 10);
  const std::string answer = test::run_with_private_mounts([&] {
    // The tmpfs and the bind mount hide base/Foo/mnt/hidden and the original settings.conf while
    // the app is listed.
    if (!test::mount_tmpfs(f.base + "/Foo/mnt") || !test::bind_mount(f.dir / "other.conf", f.base + "/Foo/settings.conf"))
      return std::string(test::kCannotMount);
    // Written onto the tmpfs, so it disappears when the tmpfs is unmounted.
    test::write_file(f.base + "/Foo/mnt/on-the-mount", 10);
    // Listed while mounted. Both mounts are then removed before the uninstall, which uncovers
    // files the list never showed.
    const auto listed = listed_places(f.catalog, {f.base}, f.protected_locations, "deb\\foo");
    test::Failures failures;
    failures.check(test::unmount(f.base + "/Foo/mnt") && test::unmount(f.base + "/Foo/settings.conf"),
                   "could not unmount");
    auto r = run_uninstall("deb\\foo", false, {f.base + "/Foo"}, listed, fixed(f.protected_locations), f.catalog, {f.base},
                           f.launcher);
    failures.check(r.ok(), "the uninstall failed");
    failures.check(test::path_exists(f.base + "/Foo/mnt/hidden"), "a folder a mount hid was deleted");
    failures.check(test::path_exists(f.base + "/Foo/settings.conf"), "a file a mount hid was deleted");
    failures.check(!test::path_exists(f.base + "/Foo/a"), "the file beside the mounts was kept");
    // A row counts only if it has this exact path, the guarded reason and the
    // kChangedSinceAppList.left_out message.
    auto row_for = [&](const std::string& path) {
      return r.ok() && std::any_of(r->failures.begin(), r->failures.end(), [&](const DeleteFailure& row) {
               return row.path == path && row.reason == FailureReason::guarded &&
                      row.message == kChangedSinceAppList.left_out;
             });
    };
    failures.check(row_for(f.base + "/Foo/mnt"), "no row for the folder mount point");
    failures.check(row_for(f.base + "/Foo/settings.conf"), "no row for the file mount point");
    return failures.text();
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST(Uninstall, ALeftoverChosenTwiceIsDeletedAndReportedOnce) {
  Fixture f;
  f.app("exit 0");
  // Four choices name two leftovers: base/Foo three times (once with a trailing slash) and
  // base/Acme/Foo once. Each is deleted once, giving 2 folders and 2 files.
  auto r = f.run("deb\\foo", false, {f.base + "/Foo", f.base + "/Foo/", f.base + "/Acme/Foo", f.base + "/Foo"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(r->failures.empty()) << r->failures[0].path << ": " << r->failures[0].message;
  EXPECT_EQ(r->folders_deleted, 2u);
  EXPECT_EQ(r->files_deleted, 2u);
}

// A leftover is reached from the folder it was found in: one that no longer lies there is
// kept, and its row says so in the words of an app's leftover, not a scan's.
TEST(Uninstall, ALeftoverOutsideTheFolderItWasFoundInIsKeptAndSaidSo) {
  Fixture f;
  f.app("exit 0");
  auto listed = listed_places(f.catalog, {f.base}, f.protected_locations, "deb\\foo");
  ASSERT_FALSE(listed.empty());
  test::make_dirs(f.dir / "elsewhere");
  // Every listed place's base is moved to an empty folder, so base/Foo no longer lies under the
  // base it was found in.
  for (auto& place : listed) place.base = f.dir / "elsewhere";
  auto r = run_uninstall("deb\\foo", false, {f.base + "/Foo"}, listed, fixed(f.protected_locations), f.catalog, {f.base},
                         f.launcher);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->failures.size(), 1u);
  EXPECT_EQ(r->failures[0].reason, FailureReason::guarded);
  EXPECT_EQ(r->failures[0].message, "Outside the folder it was found in.");
  EXPECT_TRUE(fs::exists(f.base + "/Foo/a"));
}

// While the uninstaller runs, the user's Music folder is moved into a leftover and a link left at
// ~/Music (a dotfile manager's set-up): the places protected are those when the deletion starts,
// so the leftover that now holds a user folder is kept whole.
TEST(Uninstall, AUserFolderLinkedIntoALeftoverWhileTheUninstallerRunsIsKept) {
  Fixture f;
  f.app("exit 0");
  const std::string home = f.dir / "home", leftover = f.base + "/Foo";
  fs::create_directories(home);
  // HOME points at the test's home and XDG_CONFIG_HOME is unset, so the protected locations follow
  // that home.
  test::ScopedEnv home_env("HOME", home), config_env("XDG_CONFIG_HOME", std::nullopt);
  // Listed before the link exists, so the leftover holds no user folder yet.
  const auto listed = listed_places(f.catalog, {f.base}, build_protected_locations(), "deb\\foo");
  ActingLauncher linker;
  linker.act = [&] {
    test::write_file(leftover + "/Music/song.ogg", 10);
    // After this, ~/Music is a link to base/Foo/Music.
    fs::create_directory_symlink(leftover + "/Music", home + "/Music");
  };
  // build_protected_locations is passed directly rather than through fixed(), so the protected
  // places are worked out again once the uninstaller has made the link.
  auto r = run_uninstall("deb\\foo", true, {leftover}, listed, build_protected_locations, f.catalog, {f.base}, linker);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_TRUE(test::path_exists(leftover + "/Music/song.ogg"));
  // Nothing inside the leftover is deleted, and one guarded row keeps it whole.
  EXPECT_EQ(r->files_deleted, 0u);
  ASSERT_EQ(r->failures.size(), 1u);
  EXPECT_EQ(r->failures[0].reason, FailureReason::guarded);
}
