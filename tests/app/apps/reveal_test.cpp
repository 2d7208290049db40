#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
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

// Records what would be shown or started; the file manager and xdg-open answer as told.
struct RecordingLauncher : Launcher {
  bool file_manager = false;
  Result<Unit, platform::OsError> opener = Unit{};
  mutable std::vector<std::vector<std::string>> started;
  mutable std::vector<std::string> shown;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override { return 0u; }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>& argv) const override {
    started.push_back(argv);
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
  EXPECT_TRUE(with_fm.started.empty());

  RecordingLauncher without_fm;
  ASSERT_TRUE(reveal_in_explorer("/data/a b.txt", without_fm).ok());
  ASSERT_EQ(without_fm.started.size(), 1u);
  EXPECT_EQ(without_fm.started[0], (std::vector<std::string>{"xdg-open", "/data"}));
  EXPECT_EQ(file_uri("/x/\xC3\xA9\"%"), "file:///x/%C3%A9%22%25");
}

TEST(Reveal, SaysWhyNothingCouldShowTheFolder) {
  using Started = Result<Unit, platform::OsError>;
  const std::string tried = "no file manager is on the session bus, and xdg-open ";
  const std::pair<Started, std::string> cases[] = {
      {Unit{}, ""},
      {err(platform::OsError{ENOENT}), tried + "was not found"},
      {err(platform::OsError{EACCES}), tried + "could not start: " + platform::OsError{EACCES}.text()},
  };
  for (const auto& [started, said] : cases) {
    RecordingLauncher launcher;
    launcher.opener = started;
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

std::string read_all(const std::string& path) {
  std::ifstream in(path);  // a named pipe: opening waits for its writer
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t threads_of_this_process() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

TEST(Reveal, WithoutAFileManagerTheSystemLauncherStartsXdgOpenOrSaysWhyNot) {
  BareDesktop desktop;
  const std::string folder = desktop.dir / "photos";

  auto missing = reveal_in_explorer(folder + "/a.jpg", system_launcher());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no file manager is on the session bus, and xdg-open was not found");

  test::write_text(desktop.bin + "/xdg-open", std::string("\x7f" "ELF\x02\x01\x01", 7));  // no program
  ::chmod((desktop.bin + "/xdg-open").c_str(), 0755);
  auto broken = reveal_in_explorer(folder + "/a.jpg", system_launcher());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "no file manager is on the session bus, and xdg-open could not start: " +
                                platform::OsError{ENOEXEC}.text());

  const std::string asked = desktop.dir / "asked";
  test::make_fifo(asked);
  desktop.opener("printf %s \"$1\" > '" + asked + "'");
  EXPECT_TRUE(reveal_in_explorer(folder + "/a.jpg", system_launcher()).ok());
  EXPECT_EQ(read_all(asked), folder);
}

TEST(Reveal, AnOpenerThatKeepsRunningIsNotWaitedForAndLeavesNothingBehind) {
  // Like xdg-open's generic way, which waits for the file manager it started until its
  // window closes.
  BareDesktop desktop;
  const std::string said = desktop.dir / "said", gate = desktop.dir / "gate";
  test::make_fifo(said);
  test::make_fifo(gate);
  desktop.opener("echo $PPID > '" + said + "'; read line < '" + gate + "'");
  // GLib starts its one D-Bus worker thread, for the life of the process, on the first try.
  EXPECT_FALSE(system_launcher().show_items("file:///"));
  const size_t threads = threads_of_this_process();

  ASSERT_TRUE(reveal_in_explorer(desktop.dir / "photos", system_launcher()).ok());
  const std::string parent = read_all(said);  // the opener runs, and now waits at the gate

  EXPECT_EQ(threads_of_this_process(), threads);  // no thread waits for it
  EXPECT_NE(std::stoi(parent), ::getpid());       // nor is it a child of this process to reap
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  test::write_text(gate, "go\n");  // lets the opener end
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

  EXPECT_FALSE(system_launcher().show_items("file:///data/a.txt"));  // no file manager yet

  SilentFileManager file_manager(bus.address());
  ASSERT_TRUE(file_manager.on_bus());
  EXPECT_TRUE(system_launcher().show_items("file:///data/a%20b.txt"));
  const auto request = file_manager.next_request();
  EXPECT_EQ(request.uri, "file:///data/a%20b.txt");
  EXPECT_FALSE(request.reply_expected);  // so nothing waits for an answer that never comes
  g_object_unref(shared);
}

}  // namespace
}  // namespace halvex::apps
