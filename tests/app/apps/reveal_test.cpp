#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/apps/reveal.h"
#include "fake_system.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace halvex::apps {
namespace {

// Records what would be shown or opened; the file manager and the folder application answer as
// told.
struct RecordingLauncher : Launcher {
  bool file_manager = false;
  Result<Unit, std::string> folder_application = Unit{};
  mutable std::vector<std::string> shown, opened;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override { return 0u; }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>&) const override { return Unit{}; }
  bool show_items(const std::string& path) const override {
    shown.push_back(path);
    return file_manager;
  }
  Result<Unit, std::string> open_folder(const std::string& path) const override {
    opened.push_back(path);
    return folder_application;
  }
};

TEST(Reveal, AsksTheFileManagerElseOpensTheFolderOrSaysWhyNothingCould) {
  RecordingLauncher with_fm;
  with_fm.file_manager = true;
  ASSERT_TRUE(reveal_in_explorer("/data/a b.txt", with_fm).ok());
  EXPECT_EQ(with_fm.shown, std::vector<std::string>{"/data/a b.txt"});
  EXPECT_TRUE(with_fm.opened.empty());

  const std::pair<Result<Unit, std::string>, std::string> cases[] = {
      {Unit{}, ""},
      {err(std::string(kNoFolderApplication)), "no file manager is on the session bus, and " + std::string(kNoFolderApplication)},
      {err(std::string("Files could not open it")), "no file manager is on the session bus, and Files could not open it"},
  };
  for (const auto& [opened, said] : cases) {
    RecordingLauncher without_fm;
    without_fm.folder_application = opened;
    auto shown = reveal_in_explorer("/data/a b.txt", without_fm);
    EXPECT_EQ(shown.ok() ? std::string() : shown.error(), said);
    EXPECT_EQ(without_fm.opened, std::vector<std::string>{"/data"});
  }
}

// A desktop of the test's own, as GIO finds it: no session bus, and the applications and the
// choice of the one that opens folders only where the XDG variables point.
struct TestDesktop {
  test::TempDir dir;
  std::string apps = dir / "data/applications";
  test::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus")};
  test::ScopedEnv data_home{"XDG_DATA_HOME", dir / "data"};
  test::ScopedEnv data_dirs{"XDG_DATA_DIRS", dir / "no-system-data"};
  test::ScopedEnv config_home{"XDG_CONFIG_HOME", dir / "config"};
  test::ScopedEnv config_dirs{"XDG_CONFIG_DIRS", dir / "no-system-config"};
  test::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};

  TestDesktop() {
    test::make_dirs(apps);
    test::make_dirs(dir / "config");
  }
  // An application that opens folders: `files.desktop`, named Files, running a shell script
  // with `script` as its body, chosen as the default.
  void folder_application(const std::string& script) const {
    const std::string program = dir / "files-program";
    test::write_text(program, "#!/bin/sh\n" + script + "\n");
    ::chmod(program.c_str(), 0755);
    test::write_text(apps + "/files.desktop", "[Desktop Entry]\nType=Application\nName=Files\nExec=" + program +
                                                  " %U\nMimeType=inode/directory;\n");
    choose("files.desktop");
  }
  // The same, started over D-Bus as `id` (which no service of the bus provides).
  void dbus_folder_application(const std::string& id) const {
    test::write_text(apps + "/" + id + ".desktop",
                     "[Desktop Entry]\nType=Application\nName=Files\nExec=/bin/true %U\nDBusActivatable=true\n"
                     "MimeType=inode/directory;\n");
    choose(id + ".desktop");
  }

 private:
  void choose(const std::string& desktop_file) const {
    test::write_text(dir / "config/mimeapps.list", "[Default Applications]\ninode/directory=" + desktop_file + "\n");
  }
};

std::string read_all(const std::string& path) {
  std::ifstream in(path);  // a named pipe: opening waits for its writer
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GIO reads where the desktop keeps its applications once per process. So a desktop of the
// test's own is tried in a fresh process: a death test in the "threadsafe" style runs the test
// again in a new process and there runs `body` (which makes the desktop and removes it again),
// then ends it; what `body` printed on stderr is matched.
#define EXPECT_IN_FRESH_PROCESS(body, printed)                                                  \
  do {                                                                                           \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                              \
    EXPECT_EXIT((body(), std::fflush(stderr), ::_exit(0)), ::testing::ExitedWithCode(0), printed); \
  } while (false)

void print_reveal(const Result<Unit, std::string>& shown) {
  std::fprintf(stderr, "reveal: %s\n", shown.ok() ? "shown" : shown.error().c_str());
}

TEST(Reveal, WithoutAFileManagerTheDesktopsFolderApplicationOpensTheFolderAndIsNotWaitedFor) {
  auto reveal = [] {
    TestDesktop desktop;
    const std::string said = desktop.dir / "said", gate = desktop.dir / "gate";
    test::make_fifo(said);
    test::make_fifo(gate);
    // Like a file manager, it keeps running until its window closes: here, until the gate opens.
    desktop.folder_application("printf %s \"$*\" > '" + said + "'; read line < '" + gate + "'");
    const auto shown = reveal_in_explorer(desktop.dir / "ph\xC3\xB6tos 1/a.jpg", system_launcher());
    print_reveal(shown);
    if (!shown) return;  // nothing started that would write
    std::fprintf(stderr, "opened: %s\n", read_all(said).c_str());  // it runs, and now waits at the gate
    // Nothing here waits for it: started through a middle process, it is no child to reap.
    std::fprintf(stderr, "children to reap: %d\n", ::waitpid(-1, nullptr, WNOHANG));
    test::write_text(gate, "go\n");
  };
  // Handed over as a path or a URI, as the application's launcher asks.
  EXPECT_IN_FRESH_PROCESS(reveal, "reveal: shown\nopened: [^\n]*/ph(\xC3\xB6|%C3%B6)tos( |%20)1\nchildren to reap: -1\n");
}

TEST(Reveal, SaysWhenNoApplicationOpensFolders) {
  const std::string said = "reveal: no file manager is on the session bus, and no application is set to open folders\n";
  auto without_application = [] {
    TestDesktop desktop;
    print_reveal(reveal_in_explorer(desktop.dir / "photos/a.jpg", system_launcher()));
  };
  EXPECT_IN_FRESH_PROCESS(without_application, said);
  // The one chosen was removed, leaving its launcher behind: GIO passes over it.
  auto with_its_program_gone = [] {
    TestDesktop desktop;
    desktop.folder_application("exit 0");
    std::remove((desktop.dir / "files-program").c_str());
    print_reveal(reveal_in_explorer(desktop.dir / "photos/a.jpg", system_launcher()));
  };
  EXPECT_IN_FRESH_PROCESS(with_its_program_gone, said);
}

// A session bus of the test's own, from a configuration that offers no service to start.
class PrivateBus {
 public:
  PrivateBus() {
    const std::string config = dir_ / "bus.conf";
    address_ = "unix:path=" + (dir_ / "socket");
    test::write_text(config, "<busconfig><type>session</type><listen>" + address_ +
                                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n");
    // --fork returns once the bus listens; its pid is printed for the end of the test.
    const std::string command = "dbus-daemon --fork --print-pid=1 --config-file='" + config + "'";
    if (FILE* out = ::popen(command.c_str(), "r")) {
      if (std::fscanf(out, "%d", &daemon_) != 1) daemon_ = 0;
      ::pclose(out);
    }
  }
  ~PrivateBus() {
    if (daemon_ > 0) ::kill(daemon_, SIGTERM);
  }
  bool running() const { return daemon_ > 0; }
  const std::string& address() const { return address_; }

 private:
  test::TempDir dir_;
  std::string address_;
  pid_t daemon_ = 0;
};

// A file manager that takes every ShowItems request and never answers it.
class SilentFileManager {
 public:
  struct Request {
    std::string uri;
    bool reply_expected = true;
  };

  explicit SilentFileManager(const std::string& address) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_ == nullptr) return;
    g_dbus_connection_add_filter(bus_, &SilentFileManager::take, this, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    if (owned != nullptr) {
      guint32 result = 0;
      g_variant_get(owned, "(u)", &result);
      on_bus_ = result == 1;  // the primary owner
      g_variant_unref(owned);
    }
  }
  ~SilentFileManager() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  bool on_bus() const { return on_bus_; }

  // Waits for the next request to arrive.
  Request next_request() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !requests_.empty(); });
    Request first = requests_.front();
    requests_.erase(requests_.begin());
    return first;
  }

 private:
  static GDBusMessage* take(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
    if (!incoming || g_strcmp0(g_dbus_message_get_member(message), "ShowItems") != 0) return message;
    auto* fm = static_cast<SilentFileManager*>(self);
    Request request;
    request.reply_expected = (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0;
    if (GVariant* body = g_dbus_message_get_body(message)) {
      const gchar** uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(body, "(^a&s&s)", &uris, &startup);
      if (uris != nullptr && uris[0] != nullptr) request.uri = uris[0];
      g_free(uris);
    }
    {
      std::lock_guard lock(fm->mutex_);
      fm->requests_.push_back(request);
    }
    fm->arrived_.notify_all();
    g_object_unref(message);  // dropped: never answered
    return nullptr;
  }

  GDBusConnection* bus_ = nullptr;
  bool on_bus_ = false;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Request> requests_;
};

TEST(Reveal, TheSystemLauncherHandsItemsToTheFileManagerWithoutWaitingForItsAnswer) {
  PrivateBus bus;
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not be started";
  test::ScopedEnv session{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
  // The shared connection would end the process when the bus goes away at the test's end.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(shared, nullptr);
  g_dbus_connection_set_exit_on_close(shared, FALSE);

  EXPECT_FALSE(system_launcher().show_items("/data/a.txt"));  // no file manager yet

  SilentFileManager file_manager(bus.address());
  ASSERT_TRUE(file_manager.on_bus());
  EXPECT_TRUE(system_launcher().show_items("/data/a b.txt"));
  const auto request = file_manager.next_request();
  EXPECT_EQ(request.uri, "file:///data/a%20b.txt");
  EXPECT_FALSE(request.reply_expected);  // so nothing waits for an answer that never comes
  g_object_unref(shared);
}

// An application started over D-Bus answers only once it took the folder, or the bus says why
// it did not: that answer is waited for, so its failure is said too.
TEST(Reveal, SaysWhenTheFolderApplicationStartedOverDBusCouldNotTakeTheFolder) {
  auto reveal = [] {
    PrivateBus bus;
    if (!bus.running()) {
      std::fprintf(stderr, "no bus\n");
      return;
    }
    TestDesktop desktop;
    test::ScopedEnv session{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
    desktop.dbus_folder_application("org.example.Files");
    // The shared connection would end the process when the bus goes away at the end.
    GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (shared != nullptr) g_dbus_connection_set_exit_on_close(shared, FALSE);
    print_reveal(reveal_in_explorer(desktop.dir / "photos/a.jpg", system_launcher()));
    if (shared != nullptr) g_object_unref(shared);
  };
  EXPECT_IN_FRESH_PROCESS(reveal,
                          "reveal: no file manager is on the session bus, and Files, the application set to open "
                          "folders, could not open it: [^\n]*org\\.example\\.Files");
}

}  // namespace
}  // namespace halvex::apps
