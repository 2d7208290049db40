/*
 * Tests how ProtectedLocations decides whether a path is protected. It checks Windows-style lists
 * built by hand, the Linux lists from protected_locations_for, and the lists
 * build_protected_locations builds from HOME and the desktop's user-dirs settings. It also checks
 * how platform::user_folders_in parses those settings. expect_protection runs is_protected on
 * paths that should and should not be covered, naming the path in each failure. ScopedEnv sets an
 * environment variable for one test's scope and restores or removes it afterwards, so tests that
 * read HOME or XDG_CONFIG_HOME do not leak into each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/delete/protected_locations.h"
#include "core/path_key.h"
#include "core/platform/env.h"
#include "support/temp_dir.h"

using namespace halvex;

namespace {

// The lists a Windows system builds from its system drive and profile key.
ProtectedLocations windows_locations(const std::string& drive, const std::string& profile) {
  // The keys are lower-case with "/" while the queries spell "C:\\Windows". The Windows style
  // therefore has to fold case and treat "\\" as a separator for "c:/windows" to match.
  ProtectedLocations out(PathStyle::windows);
  // The test expects account entries to cover only themselves and the folders above them. For
  // example, "C:\\Users\\Ann\\Documents" is protected but "C:\\Users\\Ann\\Documents\\Old" is not.
  for (const std::string& key : {drive + "/users", drive + "/programdata", profile}) out.add_account(key);
  for (const char* s : {"/appdata", "/appdata/local", "/appdata/roaming", "/appdata/locallow", "/documents",
                        "/desktop", "/downloads", "/pictures", "/videos", "/music"})
    out.add_account(profile + s);
  // System entries also cover what lies inside them: "C:\\Windows\\System32\\drivers" is expected
  // to be protected.
  for (const char* s : {"/windows", "/program files", "/program files (x86)", "/$recycle.bin",
                        "/system volume information", "/recovery"})
    out.add_system(drive + s);
  return out;
}

// A path passed in the wrong list fails with the path printed, so one call checks a whole set.
void expect_protection(const ProtectedLocations& locations, std::initializer_list<const char*> yes,
                       std::initializer_list<const char*> no) {
  for (const char* p : yes) EXPECT_TRUE(is_protected(locations, p)) << p;
  for (const char* p : no) EXPECT_FALSE(is_protected(locations, p)) << p;
}

// Restores the variable on scope exit so that later tests see the environment the run started
// with.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // getenv returns null when the variable is unset; old_ then stays empty and the destructor
    // unsets the variable. The value is copied because setenv may change the storage getenv
    // pointed to.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

// "C:\\Windowsold" stays unprotected because a match must end at a separator. "D:\\Windows" stays
// unprotected because the system list names only drive c:, while "D:\\" is protected as a drive
// root.
TEST(ProtectedLocations, WindowsListsWithDriveCAndProfileAnn) {
  // The drive is already given in key form; windows_path_key brings the profile path into the same
  // form.
  const auto locations = windows_locations("c:", windows_path_key("C:\\Users\\Ann"));
  expect_protection(locations,
                    {"C:\\", "D:\\", "c:", "C:\\Windows", "C:\\Windows\\System32\\drivers",
                     "C:\\Program Files (x86)\\Vendor", "C:\\$Recycle.Bin\\S-1-5-21", "C:\\Users", "C:\\Users\\Ann",
                     "C:\\Users\\Ann\\Documents", "C:\\Users\\Ann\\AppData\\Local", "C:\\ProgramData"},
                    {"C:\\Users\\Ann\\Documents\\Old", "C:\\Users\\Ann\\AppData\\Local\\Temp",
                     "C:\\ProgramData\\Vendor\\Cache", "C:\\Users\\Bob", "D:\\Windows", "C:\\Windowsold"});
}

// "//" counts as "/", and "/home/ann/Videos/" as the folder itself. System folders such as /usr
// and /etc cover what lies inside them, while /tmp, /mnt and /home cover only themselves, so
// "/tmp/build" may go.
TEST(ProtectedLocations, LinuxLists) {
  const auto locations = protected_locations_for("/home/ann");
  expect_protection(locations,
                    {"/", "//", "/usr", "/usr/lib/x86_64-linux-gnu", "/etc/passwd", "/var/log", "/root/.bashrc",
                     "/lost+found", "/home", "/home/", "/home/ann", "/home/ann/Documents", "/home/ann/.local",
                     "/home/ann/.local/share", "/home/ann/Videos/", "/tmp", "/mnt", "/media"},
                    {"/home/ann/Documents/Old", "/home/ann/.cache", "/home/ann/.local/share/app", "/home/bob",
                     "/tmp/build", "/mnt/usb/data", "/usrlocal", "/data/projects", "/home/ann/Desktopold",
                     // Names are case-sensitive and "\\" is no separator: these are other folders.
                     "/HOME/Ann", "/Usr", "/home/ann/documents", "/home/ann\\Documents", "/home\\ann",
                     // Only "/" is a drive root: a trailing ":" is part of an ordinary name.
                     "host:", "/tmp/build/backup:", "/data/c:", "/data/c:/"});
}

// With an empty profile, the profile suffixes attach to nothing and name "/.config" and
// "/Documents" at the root. A profile of "/" gives the same folders rather than "//Documents".
TEST(ProtectedLocations, WithoutProfileTheSuffixesStandAlone) {
  const auto locations = protected_locations_for("");
  expect_protection(locations, {"/.config", "/Documents", "/home"}, {"/home/ann/Documents/x", "/srv2", "/documents"});
  const auto at_root = protected_locations_for("/");
  expect_protection(at_root, {"/.config", "/Documents"}, {"/Documents/x", "/data"});
}

// HOME points at a link; the expectations show the lists use the real folder it leads to. The
// temporary folder counts as a folder above the profile.
TEST(ProtectedLocations, BuiltFromTheCanonicalProfileFolder) {
  test::TempDir dir;
  test::make_dirs(dir / "real/Documents");
  test::make_symlink(dir / "real", dir / "home-link");
  ScopedEnv home("HOME", dir / "home-link");

  const auto locations = build_protected_locations();
  expect_protection(locations,
                    {(dir / "real").c_str(), (dir / "real/Documents").c_str(), dir.path().c_str(), "/usr/lib", "/etc"},
                    {(dir / "real/Documents/old").c_str(), (dir / "real/projects").c_str()});
}

// The user folders as the desktop names them, in its language, are protected as ~/Documents
// is: at their path, at the real place a link leads to, and one not made yet at its path. A
// value the XDG rules do not allow protects nothing, and a pipe in the file's place holds
// nothing up.
TEST(ProtectedLocations, TheDesktopsUserFoldersInItsLanguage) {
  // The desktop names localized user folders, one reached through a link, one not created yet, and
  // three written in forms the XDG rules reject.
  test::TempDir dir;
  const std::string home = dir / "home";
  test::make_dirs(home + "/Dokumente/alt");
  test::make_dirs(dir / "photos");
  test::make_symlink(dir / "photos", home + "/Images");
  test::make_dirs(dir / "music");
  for (const char* name : {"/Relative", "/Braced", "/Unquoted"}) test::make_dirs(home + name);
  test::write_text(home + "/.config/user-dirs.dirs",
                   "# This file is written by xdg-user-dirs-update\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Images\"\n"
                   "  XDG_MUSIC_DIR = \"" + (dir / "music") + "\"\n"
                   "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                   "XDG_VIDEOS_DIR=\"Relative\"\n"
                   "XDG_PUBLICSHARE_DIR=\"${HOME}/Braced\"\n"
                   "XDG_TEMPLATES_DIR=$HOME/Unquoted\n");
  // XDG_CONFIG_HOME is set to the folder holding the settings file, so the file is found there
  // whatever the caller's environment says.
  ScopedEnv home_env("HOME", home);
  ScopedEnv config_env("XDG_CONFIG_HOME", home + "/.config");

  expect_protection(build_protected_locations(),
                    {(home + "/Dokumente").c_str(), (dir / "photos").c_str(), (dir / "music").c_str(),
                     (home + "/Téléchargements").c_str()},
                    {(home + "/Dokumente/alt").c_str(), (dir / "photos/2020").c_str(), (home + "/Relative").c_str(),
                     (home + "/Braced").c_str(), (home + "/Unquoted").c_str()});

  // If the reader waited on the pipe for a writer, the test would hang here. The expectations show
  // the settings then add nothing, while the profile itself stays listed.
  std::filesystem::remove(home + "/.config/user-dirs.dirs");
  ASSERT_EQ(::mkfifo((home + "/.config/user-dirs.dirs").c_str(), 0600), 0);
  expect_protection(build_protected_locations(), {home.c_str()}, {(home + "/Dokumente").c_str()});
}

// Each case gives a settings text and the folders it should yield for the home "/home/ann", in the
// order they are written.
TEST(ProtectedLocations, UserFolderSettingsAreReadOnlyInTheFormsTheXdgRulesAllow) {
  struct Case {
    const char* line;
    std::vector<std::string> folders;
  };
  // The cases cover escaped quotes and backslashes inside the quotes (decoded), trailing notes,
  // and several lines in one text. The rejected forms include relative paths, "~", "${HOME}",
  // "$HOME" not followed by "/", an escaped "$", command substitution, missing quotes, comments,
  // and keys that are not XDG_<UPPER>_DIR.
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", {"/home/ann/Dokumente"}},
      {"XDG_DESKTOP_DIR=\"$HOME\"", {"/home/ann"}},
      {"XDG_MUSIC_DIR=\"/srv/music\"", {"/srv/music"}},
      {"\t XDG_B_DIR = \"/b\"  # a note", {"/b"}},
      {"XDG_QUOTED_DIR=\"$HOME/a \\\"b\\\" \\\\c\"", {"/home/ann/a \"b\" \\c"}},
      {"XDG_TWO_DIR=\"/one\"\nXDG_THREE_DIR=\"/three\"\n", {"/one", "/three"}},
      // Not a setting of the allowed form: nothing.
      {"XDG_VIDEOS_DIR=\"Videos\"", {}},
      {"XDG_VIDEOS_DIR=\"~/Videos\"", {}},
      {"XDG_VIDEOS_DIR=\"${HOME}/Videos\"", {}},
      {"XDG_VIDEOS_DIR=\"$HOMEVideos\"", {}},
      {"XDG_VIDEOS_DIR=\"\\$HOME/Videos\"", {}},
      {"XDG_VIDEOS_DIR=\"$(echo /)\"", {}},
      {"XDG_VIDEOS_DIR=$HOME/Videos", {}},
      {"XDG_VIDEOS_DIR=\"$HOME/Videos", {}},
      {"# XDG_VIDEOS_DIR=\"/v\"", {}},
      {"OTHER_DIR=\"/v\"", {}},
      {"XDG_DIR=\"/v\"", {}},
      {"XDG_videos_DIR=\"/v\"", {}},
      {"XDG_VIDEOS=\"/v\"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::user_folders_in(c.line, "/home/ann"), c.folders) << c.line;
  // A NUL would cut the path short where it is opened.
  EXPECT_EQ(platform::user_folders_in(std::string("XDG_A_DIR=\"/a\0b\"", sizeof "XDG_A_DIR=\"/a\0b\"" - 1), "/home/ann"), std::vector<std::string>{});
  // A home with a trailing slash must not produce "/home/ann//a".
  EXPECT_EQ(platform::user_folders_in("XDG_A_DIR=\"$HOME/a\"", "/home/ann/"), std::vector<std::string>{"/home/ann/a"});
}
