/*
 * Checks how installed programs are found on a Linux system: parsing desktop launchers, the name
 * rules for Debian packages and Flatpak ids, listing dpkg packages and Flatpak apps, and picking
 * the release version from metainfo XML. Most tests build a test::FakeSystem and fill it with
 * package status records, file lists, launchers, Flatpak deployments and per-app data folders.
 * They read it through sys.catalog() with enumerate_installed_apps or list_installed_apps, then
 * compare ids, names, versions, sizes, uninstall strings and leftovers. The last test reads the
 * running system and checks each Debian entry against dpkg-query.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/apps/desktop_entry.h"
#include "app/apps/dpkg_packages.h"
#include "app/apps/flatpak_apps.h"
#include "app/apps/folder_size.h"
#include "app/apps/installed_apps.h"
#include "core/delete/protected_locations.h"
#include "core/platform/fs.h"
#include "fake_system.h"

using namespace halvex;
using namespace halvex::apps;

namespace {

// Returns a pointer into `entries` to the first entry with a matching id, or nullptr when none
// matches. The pointer is only valid while the vector is alive and unchanged.
const UninstallEntry* find_entry(const std::vector<UninstallEntry>& entries, const std::string& id) {
  for (const auto& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

// Keeps the order enumerate_installed_apps returned, so comparing the result with a vector checks
// the ordering as well as the membership.
std::vector<std::string> ids(const std::vector<UninstallEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

}  // namespace

// Only keys inside the [Desktop Entry] group count. The NoDisplay in the action group before it
// and the Hidden in [Other] after it both leave the flags false, and the localized Name[de] does
// not replace Name.
TEST(DesktopEntry, ReadsTheEntryGroupOnly) {
  const DesktopEntry e = parse_desktop_entry(
      "# comment\n"
      "[Desktop Action new]\nName=New Window\nNoDisplay=true\n"
      "[Desktop Entry]\n"
      "Name[de]=Werkzeug\n"
      "Name = Tool\\sBox\\\\1\\q\r\n"
      "Name=Second\n"
      "Type=Application\n"
      "[Other]\nHidden=true\n");
  EXPECT_EQ(e.name, "Tool Box\\1\\q");
  EXPECT_EQ(e.type, "Application");
  EXPECT_FALSE(e.no_display);
  EXPECT_FALSE(e.hidden);
  EXPECT_TRUE(e.visible_application());

  struct Case {
    const char* text;
    bool visible;
  };
  // visible_application needs Type=Application inside [Desktop Entry] with neither NoDisplay nor
  // Hidden true. An explicit false for both still counts as visible. A Link type, a missing Type,
  // or a Type line before any group header all count as not visible.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nNoDisplay=true\n", false},
      {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
      {"[Desktop Entry]\nType=Application\nNoDisplay=false\nHidden=false\n", true},
      {"[Desktop Entry]\nType=Link\n", false},
      {"[Desktop Entry]\n", false},
      {"Type=Application\n", false},  // outside any group
  };
  // Streaming c.text into the assertion names the input that failed.
  for (const auto& c : cases) EXPECT_EQ(parse_desktop_entry(c.text).visible_application(), c.visible) << c.text;
}

TEST(PackageNames, OnlyTheSpellingsThePackageSystemsAllow) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Going by these cases, a valid name has at least two characters, does not start with '-', has
  // no uppercase letters, and has no shell metacharacters, spaces or slashes. '+', '-' and digits
  // may appear after the first character, as in g++-12. The empty name is refused.
  const Case packages[] = {{"chromium", true}, {"libc6", true},      {"g++-12", true},   {"x", false},
                           {"-rf", false},     {"Foo", false},       {"a;rm -rf ~", false}, {"a$(id)", false},
                           {"a b", false},     {"../../etc", false}, {"", false}};
  for (const auto& c : packages) EXPECT_EQ(valid_package_name(c.name), c.valid) << c.name;
  // The architecture qualifier is checked on its own, so a ';' appended to an otherwise valid
  // architecture is refused.
  EXPECT_TRUE(valid_architecture("amd64"));
  EXPECT_FALSE(valid_architecture("amd64;x"));

  // Going by these cases, a Flatpak id has at least three dot-separated elements, and none of them
  // is empty or starts with a digit. Underscores are allowed anywhere, even at the start of an
  // element, and a dash is allowed only in the last element. A trailing dot, a leading dash, ';'
  // and '$(' are all refused.
  const Case flatpaks[] = {{"org.gimp.GIMP", true},
                           {"com.example.my-app", true},
                           {"io._1.App_2", true},
                           {"org.example", false},  // fewer than three elements
                           {"org.my-org.App", false},  // a dash only in the last element
                           {"org.2example.App", false},
                           {"org..App", false},
                           {"org.example.App.", false},
                           {"org.example.App;reboot", false},
                           {"org.example.$(id)", false},
                           {"-org.example.App", false}};
  for (const auto& c : flatpaks) EXPECT_EQ(valid_flatpak_id(c.name), c.valid) << c.name;
  // "a.b." is 4 characters, and with 252 'c's the id is 256 characters long. It is refused even
  // though its shape is valid, so the check also limits the total length.
  EXPECT_FALSE(valid_flatpak_id("a.b." + std::string(252, 'c')));
}

TEST(DebianPackages, MapsEveryInstalledPackageWithAVisibleLauncher) {
  test::FakeSystem sys;
  // The Maintainer field is present, yet the expected publisher below is nullopt, so it is not
  // carried into the entry.
  sys.package("webbrowser", "Status: install ok installed\nVersion: 156.0-1~deb12u1\nInstalled-Size: 290400\n"
              "Maintainer: Packagers <p@example.org>",
              {"/usr/share/applications/webbrowser.desktop", "/usr/bin/webbrowser"});
  sys.launcher("webbrowser.desktop", "Web Browser");
  auto entries = enumerate_installed_apps(sys.catalog());
  ASSERT_EQ(entries.size(), 1u);
  const UninstallEntry& e = entries[0];
  EXPECT_EQ(e.id, "deb\\webbrowser");
  EXPECT_EQ(e.name, "Web Browser");
  EXPECT_EQ(e.version, "156.0-1~deb12u1");
  EXPECT_EQ(e.publisher, std::nullopt);
  EXPECT_EQ(e.install_location, std::nullopt);
  // Installed-Size is in KiB and is carried over unchanged as estimated_size_kb.
  EXPECT_EQ(e.estimated_size_kb, 290400u);
  EXPECT_EQ(e.uninstall_string, "pkexec dpkg --remove webbrowser");
  EXPECT_EQ(e.data_folder, std::nullopt);

  // No leftover bases are given, so the app is listed with its vendor uninstaller and no
  // leftovers.
  auto apps = list_installed_apps(sys.catalog(), {}, build_protected_locations());
  ASSERT_EQ(apps.size(), 1u);
  // 290400 KiB * 1024 = 297,369,600 bytes in the listed app.
  EXPECT_EQ(apps[0].bytes, 290400u * 1024);
  EXPECT_EQ(apps[0].method, UninstallMethod::vendorUninstaller);
}

TEST(DebianPackages, FiltersByStatusAndLauncher) {
  test::FakeSystem sys;
  const std::string ok = "Status: install ok installed\nVersion: 1\n";
  auto launch = [](const std::string& f) { return "/usr/share/applications/" + f; };
  sys.package("listed", ok, {launch("listed.desktop")});
  // "hold ok installed" still counts: held appears in the result below. The deinstall and
  // reinstreq records do not.
  sys.package("held", "Status: hold ok installed\nVersion: 1", {launch("held.desktop")});
  sys.package("removed", "Status: deinstall ok config-files\nVersion: 1", {launch("removed.desktop")});
  sys.package("broken", "Status: install reinstreq installed\nVersion: 1", {launch("broken.desktop")});
  sys.package("nodisplay", ok, {launch("nodisplay.desktop")});
  sys.package("hiddenone", ok, {launch("hiddenone.desktop")});
  sys.package("linkonly", ok, {launch("linkonly.desktop")});
  // This package ships no launcher under /usr/share/applications, so it is not an app and is left
  // out.
  sys.package("library", ok, {"/usr/lib/liblibrary.so.1"});
  // The launcher sits in a subfolder of the applications folder, so it does not make the package
  // an app even though it is visible.
  sys.package("nested", ok, {launch("nested/inner.desktop")});
  // The file is listed as the package's, but it is never created on disk. There is no launcher to
  // read, so the package is dropped.
  sys.package("missingfile", ok, {launch("missingfile.desktop")});
  // The invalid package name drops the package even though its launcher exists and is visible.
  sys.package("Bad;name", ok, {launch("bad.desktop")});
  // Launchers in file-name order: the first visible one names the package.
  sys.package("several", ok, {launch("c.desktop"), launch("a.desktop"), launch("b.desktop")});
  // A second record for "listed" with Version 2 is ignored. The entry keeps Version 1 and appears
  // once.
  sys.package("listed", "Status: install ok installed\nVersion: 2", {launch("listed.desktop")});  // once: the first
  for (const char* f : {"listed.desktop", "held.desktop", "removed.desktop", "broken.desktop", "bad.desktop"})
    sys.launcher(f, f);
  sys.launcher("nodisplay.desktop", "x", "NoDisplay=true\n");
  sys.launcher("hiddenone.desktop", "x", "Hidden=true\n");
  // Written directly instead of through sys.launcher so that its Type is Link, which makes
  // linkonly invisible.
  test::write_text(sys.root + "/usr/share/applications/linkonly.desktop", "[Desktop Entry]\nType=Link\nName=L\n");
  sys.launcher("nested/inner.desktop", "Inner");
  sys.launcher("a.desktop", "A hidden", "NoDisplay=true\n");
  sys.launcher("b.desktop", "B");
  sys.launcher("c.desktop", "C");

  auto entries = enumerate_installed_apps(sys.catalog());
  // Ids come back sorted, and only held, listed and several get past the filters above. For
  // "several", a.desktop is hidden, so b.desktop, next in file-name order, gives the name B.
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"deb\\held", "deb\\listed", "deb\\several"}));
  ASSERT_TRUE(find_entry(entries, "deb\\several"));
  EXPECT_EQ(find_entry(entries, "deb\\several")->name, "B");
  EXPECT_EQ(find_entry(entries, "deb\\listed")->estimated_size_kb, 0u);  // no Installed-Size
  EXPECT_EQ(find_entry(entries, "deb\\listed")->version, "1");
}

TEST(DebianPackages, ArchitectureQualifiedListsAndNoDatabase) {
  test::FakeSystem sys;
  // The last argument gives the architecture-qualified name multi:amd64 for the Multi-Arch: same
  // package. Its id and uninstall string both carry that name, while the Multi-Arch: foreign
  // package keeps its bare name.
  sys.package("multi", "Status: install ok installed\nArchitecture: amd64\nMulti-Arch: same\nVersion: 2",
              {"/usr/share/applications/multi.desktop"}, "multi:amd64");
  sys.package("plain", "Status: install ok installed\nArchitecture: amd64\nMulti-Arch: foreign\nVersion: 3",
              {"/usr/share/applications/plain.desktop"});
  sys.launcher("multi.desktop", "Multi");
  sys.launcher("plain.desktop", "Plain");
  auto entries = enumerate_installed_apps(sys.catalog());
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"deb\\multi:amd64", "deb\\plain"}));
  EXPECT_EQ(entries[0].uninstall_string, "pkexec dpkg --remove multi:amd64");

  test::TempDir empty;
  // A root with no dpkg status file gives an empty list rather than an error.
  EXPECT_TRUE(read_dpkg_packages(empty.path()).empty());
  test::make_fifo(empty / "var/lib/dpkg/status");  // must not wait for a writer
  // The test only finishes if this read does not block on the FIFO, and the result is still empty.
  EXPECT_TRUE(read_dpkg_packages(empty.path()).empty());
}

// Whoever can write to a Flatpak installation, or put a file where a package's is, can leave a
// pipe, a huge sparse file or a link out of the folder in place of what is read: that one
// entry is skipped (or read without the bad file), the rest of the list stands.
TEST(InstalledPrograms, FilesThatAreNotWhatTheySeemAreSkipped) {
  test::FakeSystem sys;
  const std::string ok = "Status: install ok installed\nVersion: 1";
  const std::string launchers = sys.root + "/usr/share/applications/";
  sys.package("piped", ok, {"/usr/share/applications/piped.desktop"});
  // piped's only launcher is a FIFO, so no visible launcher is read and piped is missing from the
  // expected ids.
  test::make_fifo(launchers + "piped.desktop");
  // Launchers that are links to their package's real files elsewhere in the system's tree, by
  // a relative and by an absolute target: both are read inside the system's root.
  sys.package("writer", ok, {"/usr/share/applications/writer.desktop"});
  sys.package("calc", ok, {"/usr/share/applications/calc.desktop"});
  test::write_text(sys.root + "/usr/lib/office/writer.desktop", "[Desktop Entry]\nType=Application\nName=Writer\n");
  test::write_text(sys.root + "/usr/lib/office/calc.desktop", "[Desktop Entry]\nType=Application\nName=Calc\n");
  // The relative target climbs two levels from usr/share/applications to usr, then goes into
  // lib/office. The absolute target names /usr/lib/office. The expected names Calc and Writer show
  // that both are read under sys.root, not the real root.
  test::make_symlink("../../lib/office/writer.desktop", launchers + "writer.desktop");
  test::make_symlink("/usr/lib/office/calc.desktop", launchers + "calc.desktop");

  const std::string flatpaks = sys.user_flatpak() + "/app/";
  const std::string pipe = sys.flatpak(sys.user_flatpak(), "org.example.Pipe");
  // The exported launcher is a FIFO. The app is still listed, but under its id, since no Name
  // could be read.
  test::make_fifo(pipe + "/export/share/applications/org.example.Pipe.desktop");
  const std::string huge = sys.flatpak(sys.user_flatpak(), "org.example.Huge");
  test::make_dirs(huge + "/files/share/metainfo");
  // 64 << 30 bytes is 64 GiB. The metainfo is not used, so the app stays listed but has no
  // version.
  test::write_sparse(huge + "/files/share/metainfo/org.example.Huge.metainfo.xml", uint64_t{64} << 30);
  const std::string borrowed = sys.flatpak(sys.user_flatpak(), "org.example.Borrowed");
  test::write_text(sys.dir / "elsewhere.desktop", "[Desktop Entry]\nType=Application\nName=Elsewhere\n");
  test::make_dirs(borrowed + "/export/share/applications");
  // The exported launcher links to a file outside the app's folder. Its Name "Elsewhere" is not
  // used, and the app goes by its id.
  test::make_symlink(sys.dir / "elsewhere.desktop", borrowed + "/export/share/applications/org.example.Borrowed.desktop");
  // Deployed folders that lead out of the app's own folder: the root, and another app.
  sys.flatpak(sys.user_flatpak(), "org.example.Root");
  // Root's active deployment now points at /, and Climb's current points into Huge's folder.
  // Neither appears in the expected ids.
  test::relink("/", flatpaks + "org.example.Root/x86_64/stable/active");
  sys.flatpak(sys.user_flatpak(), "org.example.Climb");
  test::relink("../org.example.Huge/current", flatpaks + "org.example.Climb/current");

  const auto entries = enumerate_installed_apps(sys.catalog());
  // Debian entries sort before flatpak-user entries, and the five survivors show that each bad
  // file costs only its own entry.
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"deb\\calc", "deb\\writer", "flatpak-user\\org.example.Borrowed",
                                                    "flatpak-user\\org.example.Huge", "flatpak-user\\org.example.Pipe"}));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Calc", "Writer", "org.example.Borrowed", "org.example.Huge",
                                             "org.example.Pipe"}));
  const UninstallEntry* h = find_entry(entries, "flatpak-user\\org.example.Huge");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->version, std::nullopt);
  // Compared with the canonical form of the deploy path that sys.flatpak returned, so links in the
  // temporary path make no difference.
  EXPECT_EQ(h->install_location, platform::canonicalize(huge).value());
}

TEST(FlatpakApps, SystemAndUserInstallationsWithTheirDataFolders) {
  test::FakeSystem sys;
  // The releases are listed newest first, and version 2.0 carries the later date.
  const std::string metainfo =
      "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\"><id>org.example.Paint</id>"
      "<releases><release version=\"2.0\" date=\"2024-05-01\"/><release version=\"1.0\" date=\"2023-01-01\"/>"
      "</releases></component>";
  const std::string paint = sys.flatpak(sys.system_flatpak(), "org.example.Paint", "Paint", metainfo);
  sys.flatpak(sys.user_flatpak(), "org.example.Bare");
  // An app folder with nothing deployed gives no entry.
  test::make_dirs(sys.system_flatpak() + "/app/org.example.Broken");  // nothing deployed
  // Ten bytes in the per-app data folder ~/.var/app/<id>, which becomes Paint's only leftover.
  test::write_file(sys.home + "/.var/app/org.example.Paint/config/settings", 10);

  auto entries = enumerate_installed_apps(sys.catalog());
  // The system installation comes before the user installation, which fixes the roles of
  // entries[0] and entries[1].
  ASSERT_EQ(ids(entries), (std::vector<std::string>{"flatpak-system\\org.example.Paint", "flatpak-user\\org.example.Bare"}));
  const UninstallEntry& p = entries[0];
  EXPECT_EQ(p.name, "Paint");
  EXPECT_EQ(p.version, "2.0");
  EXPECT_EQ(p.publisher, std::nullopt);
  EXPECT_EQ(p.install_location, platform::canonicalize(paint).value());
  // The deploy folder's size on disk, in KiB rounded up: at least its 5000-byte file.
  EXPECT_EQ(p.estimated_size_kb, (folder_size(paint) + 1023) / 1024);
  // For a folder_size of 5000 bytes, (5000 + 1023) / 1024 = 5 KiB, and 5 * 1024 = 5120, which is
  // at least 5000.
  EXPECT_GE(p.estimated_size_kb * 1024, 5000u);
  // The installation's scope chooses --system or --user in the uninstall string.
  EXPECT_EQ(p.uninstall_string, "flatpak uninstall --noninteractive --system org.example.Paint");
  const UninstallEntry& b = entries[1];
  EXPECT_EQ(b.name, "org.example.Bare");
  EXPECT_EQ(b.version, std::nullopt);
  EXPECT_EQ(b.uninstall_string, "flatpak uninstall --noninteractive --user org.example.Bare");

  // The app's own data folder is a leftover; an app without one has none.
  auto apps = list_installed_apps(sys.catalog(), {sys.dir / "roaming"}, build_protected_locations());
  ASSERT_EQ(apps.size(), 2u);
  // Each app is picked by name so the check does not depend on the order of list_installed_apps.
  const InstalledApp& paint_app = apps[0].name == "Paint" ? apps[0] : apps[1];
  ASSERT_EQ(paint_app.leftovers.size(), 1u);
  const uint64_t settings = test::allocated_bytes(sys.home + "/.var/app/org.example.Paint/config/settings");
  // The leftover records the folder, the space allocated for its one file, and the flag true.
  EXPECT_EQ(paint_app.leftovers[0], (Leftover{sys.home + "/.var/app/org.example.Paint", settings, true}));
  EXPECT_EQ(paint_app.location, p.install_location);
  const InstalledApp& bare_app = apps[0].name == "Paint" ? apps[1] : apps[0];
  EXPECT_TRUE(bare_app.leftovers.empty());
}

// What the lists show is text: a name that is not UTF-8 is shown lossily, a name of spaces only
// is no name (a Flatpak app then goes by its id), and a profile whose path is not UTF-8 still
// has its apps' data folders found, shown lossily.
TEST(InstalledPrograms, TextsAreShownLossilyAndDataFoldersKeepTheirBytes) {
  test::FakeSystem sys;
  sys.package("cafe", "Status: install ok installed\nVersion: 1", {"/usr/share/applications/cafe.desktop"});
  // The byte \xe9 on its own is not valid UTF-8. In the expected name it becomes EF BF BD, the
  // UTF-8 form of U+FFFD.
  sys.launcher("cafe.desktop", "Caf\xe9");
  // A name made only of an ideographic space counts as no name, so the app goes by its id.
  sys.flatpak(sys.user_flatpak(), "org.example.Spaces", "\u3000");
  sys.flatpak(sys.user_flatpak(), "org.example.Kept", "Kept");
  // A home whose path contains the byte \xff, which is invalid in UTF-8.
  const std::string home = sys.dir / "h\xff";
  test::write_file(home + "/.var/app/org.example.Kept/data", 10);

  // The catalog is built from sys.root, sys.user_data and this home instead of sys.catalog().
  const PackageCatalog catalog({sys.root, sys.user_data, home});
  auto entries = enumerate_installed_apps(catalog);
  ASSERT_EQ(ids(entries), (std::vector<std::string>{"deb\\cafe", "flatpak-user\\org.example.Kept",
                                                    "flatpak-user\\org.example.Spaces"}));
  EXPECT_EQ(entries[0].name, "Caf\xEF\xBF\xBD");
  EXPECT_EQ(entries[2].name, "org.example.Spaces");

  auto apps = list_installed_apps(catalog, {}, build_protected_locations());
  const auto kept = std::find_if(apps.begin(), apps.end(), [](const InstalledApp& a) { return a.name == "Kept"; });
  ASSERT_NE(kept, apps.end());
  ASSERT_EQ(kept->leftovers.size(), 1u);
  // The folder is found through the real \xff bytes, but its path is shown with U+FFFD in their
  // place.
  EXPECT_EQ(kept->leftovers[0].path, sys.dir / "h\xEF\xBF\xBD/.var/app/org.example.Kept");
}

TEST(FlatpakApps, IdsThatCouldReachTheShellAreRefused) {
  test::FakeSystem sys;
  sys.flatpak(sys.user_flatpak(), "org.example.App;reboot");
  sys.flatpak(sys.user_flatpak(), "org.example.$(id)");
  sys.flatpak(sys.user_flatpak(), "org.example.Fine");
  // The ids with ';' and '$(' fail valid_flatpak_id and are dropped before they could reach an
  // uninstall string.
  EXPECT_EQ(ids(enumerate_installed_apps(sys.catalog())), std::vector<std::string>{"flatpak-user\\org.example.Fine"});
}

TEST(InstalledPrograms, PlacesInOrderAndRepeatsAcrossThem) {
  test::FakeSystem sys;
  sys.package("gimp", "Status: install ok installed\nVersion: 2.10", {"/usr/share/applications/gimp.desktop"});
  sys.launcher("gimp.desktop", "GIMP");
  const std::string same = "<component><releases><release version=\"2.10\"/></releases></component>";
  // This system Flatpak matches the Debian package by name (ignoring case) and by version 2.10, so
  // it is dropped as a repeat. The user Flatpak, version 3.0, differs and stays.
  sys.flatpak(sys.system_flatpak(), "org.gimp.GIMP", "gimp", same);  // same name (any case) and version
  sys.flatpak(sys.system_flatpak(), "org.example.Zed", "Zed");
  sys.flatpak(sys.user_flatpak(), "org.example.Alpha", "Alpha");
  sys.flatpak(sys.user_flatpak(), "org.gimp.GIMP", "GIMP", "<component><releases><release version=\"3.0\"/>"
                                                          "</releases></component>");
  // Debian entries come first, then system Flatpaks, then user Flatpaks, with each group sorted by
  // id.
  EXPECT_EQ(ids(enumerate_installed_apps(sys.catalog())),
            (std::vector<std::string>{"deb\\gimp", "flatpak-system\\org.example.Zed", "flatpak-user\\org.example.Alpha",
                                      "flatpak-user\\org.gimp.GIMP"}));
}

TEST(Metainfo, NewestRelease) {
  struct Case {
    const char* xml;
    std::optional<std::string> version;
  };
  // A dated release beats one with no date, and with no dates at all the first listed release
  // wins. 86400 seconds is 1970-01-02, earlier than 1970-01-03, so "b" wins the fourth case. An
  // empty or external releases list, a release outside <releases>, malformed XML and empty text
  // all give nullopt.
  const Case cases[] = {
      {"<component><releases><release version=\"3\"/><release version=\"2\"/></releases></component>", "3"},
      {"<component><releases><release version=\"1\" date=\"2020-01-01\"/>"
       "<release version=\"2\" date=\"2021-06-30T10:00:00Z\"/></releases></component>",
       "2"},
      {"<component><releases><release version=\"old\" timestamp=\"1000\"/>"
       "<release version=\"new\" timestamp=\"2000\"/><release version=\"undated\"/></releases></component>",
       "new"},
      {"<component><releases><release version=\"a\" timestamp=\"86400\"/>"
       "<release version=\"b\" date=\"1970-01-03\"/></releases></component>",
       "b"},
      {"<component><releases/></component>", std::nullopt},
      {"<component><releases type=\"external\"/></component>", std::nullopt},
      {"<component><release version=\"stray\"/></component>", std::nullopt},
      {"<component><releases><release version=\"1\"></component>", std::nullopt},  // not well-formed
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(newest_release(c.xml), c.version) << c.xml;
}

TEST(InstalledPrograms, RunningSystemAgreesWithDpkg) {
  // std::system returns nonzero when `command -v` finds no dpkg-query, and the test is then
  // skipped.
  if (std::system("command -v dpkg-query >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dpkg on this system";
  auto entries = enumerate_installed_apps(system_apps());
  for (const auto& e : entries) {
    if (!e.id.starts_with("deb\\")) continue;
    const std::string package = e.id.substr(4);
    // The format asks for just the version and the Installed-Size, separated by one space, which
    // matches the string built from the entry below.
    std::string command = "dpkg-query -W -f='${Version} ${Installed-Size}' " + package;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[512] = {};
    // At most 511 bytes are read, and only the n bytes actually read are compared.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
    ::pclose(pipe);
    // A missing version becomes an empty string, so the expected text is then " " followed by the
    // size.
    EXPECT_EQ(std::string(buf, n), e.version.value_or("") + " " + std::to_string(e.estimated_size_kb)) << package;
  }
}
