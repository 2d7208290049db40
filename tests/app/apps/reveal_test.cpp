#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "app/apps/reveal.h"
#include "fake_system.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace halvex::apps {
namespace {

using std::chrono::milliseconds;

// Records what would be shown or started; the file manager and xdg-open answer as told.
struct RecordingLauncher : Launcher {
  bool file_manager = false;
  Result<std::optional<uint32_t>, platform::OsError> opener = std::optional<uint32_t>{0u};
  mutable std::vector<std::vector<std::string>> ran;
  mutable std::vector<std::string> shown;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override { return 0u; }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>&) const override { return Unit{}; }
  Result<std::optional<uint32_t>, platform::OsError> run_for(const std::vector<std::string>& argv,
                                                             milliseconds) const override {
    ran.push_back(argv);
    return opener;
  }
  bool show_items(const std::string& uri) const override {
    shown.push_back(uri);
    return file_manager;
  }
};

TEST(Reveal, AsksTheFileManagerElseOpensTheFolder) {
  RecordingLauncher with_fm;
  with_fm.file_manager = true;
  ASSERT_TRUE(reveal_in_explorer("/data/a b.txt", with_fm).ok());
  EXPECT_EQ(with_fm.shown, std::vector<std::string>{"file:///data/a%20b.txt"});
  EXPECT_TRUE(with_fm.ran.empty());

  RecordingLauncher without_fm;
  ASSERT_TRUE(reveal_in_explorer("/data/a b.txt", without_fm).ok());
  ASSERT_EQ(without_fm.ran.size(), 1u);
  EXPECT_EQ(without_fm.ran[0], (std::vector<std::string>{"xdg-open", "/data"}));
  EXPECT_EQ(file_uri("/x/\xC3\xA9\"%"), "file:///x/%C3%A9%22%25");
}

TEST(Reveal, SaysWhyNothingCouldShowTheFolder) {
  using Opened = Result<std::optional<uint32_t>, platform::OsError>;
  const std::string tried = "no file manager answered over D-Bus, and xdg-open ";
  const std::pair<Opened, std::string> cases[] = {
      {std::optional<uint32_t>{0u}, ""},
      {std::optional<uint32_t>{}, ""},  // still running: it has started a file manager
      {std::optional<uint32_t>{3u}, tried + "exited with status 3"},
      {err(platform::OsError{ENOENT}), tried + "was not found"},
      {err(platform::OsError{EACCES}), tried + "could not start: " + platform::OsError{EACCES}.text()},
  };
  for (const auto& [opened, said] : cases) {
    RecordingLauncher launcher;
    launcher.opener = opened;
    auto shown = reveal_in_explorer("/data/photos", launcher);
    EXPECT_EQ(shown.ok() ? std::string() : shown.error(), said);
  }
}

// The desktop as the program finds it: no session bus, and a PATH holding only `bin`.
struct BareDesktop {
  test::TempDir dir;
  std::string bin = dir / "bin";
  test::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus")};
  test::ScopedEnv path{"PATH", bin};

  BareDesktop() { test::make_dirs(bin); }
  // An xdg-open that runs `script` (a shell script's body).
  void opener(const std::string& script) const {
    test::write_text(bin + "/xdg-open", "#!/bin/sh\n" + script + "\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
  }
};

TEST(Reveal, WithoutAFileManagerTheSystemLauncherTriesXdgOpenAndSaysHowItEnded) {
  BareDesktop desktop;
  const std::string folder = desktop.dir / "photos";
  const milliseconds patient{60'000};  // the scripts end at once; this only bounds a hang

  auto missing = reveal_in_explorer(folder + "/a.jpg", system_launcher(), patient);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no file manager answered over D-Bus, and xdg-open was not found");

  desktop.opener("exit 4");
  auto failed = reveal_in_explorer(folder + "/a.jpg", system_launcher(), patient);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no file manager answered over D-Bus, and xdg-open exited with status 4");

  const std::string asked = desktop.dir / "asked";
  desktop.opener("printf %s \"$1\" > '" + asked + "'");
  EXPECT_TRUE(reveal_in_explorer(folder + "/a.jpg", system_launcher(), patient).ok());
  std::ifstream said(asked);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}), folder);
}

TEST(Reveal, AnOpenerThatKeepsRunningCountsAsShowingTheFolder) {
  // Like xdg-open's generic way, which waits for the file manager it started: the reveal
  // answers without waiting for it to end.
  BareDesktop desktop;
  const std::string gate = desktop.dir / "gate";
  test::make_fifo(gate);
  desktop.opener("read line < '" + gate + "'");
  EXPECT_TRUE(reveal_in_explorer(desktop.dir / "photos", system_launcher(), milliseconds{0}).ok());
  test::write_text(gate, "go\n");  // lets the opener end
}

}  // namespace
}  // namespace halvex::apps
