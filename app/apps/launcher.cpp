#include "app/apps/launcher.h"

#include <gio/gio.h>

#include "core/platform/process.h"

namespace halvex::apps {

namespace {

class SystemLauncher final : public Launcher {
 public:
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>& argv) const override {
    return platform::run_and_wait(argv);
  }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>& argv) const override {
    return platform::spawn_detached(argv);
  }
  bool show_items(const std::string& path) const override {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {  // not an absolute path: nothing a file manager could find
      g_clear_error(&error);
      return false;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      g_clear_error(&error);
      g_free(uri);
      return false;
    }
    const bool present = file_manager_on(bus);
    if (present) {
      // Sent without a callback, the call asks for no reply: a file manager that is busy or
      // still starting shows the items when it gets to them, and nothing here waits for it.
      // The bus starts an activatable one. Flushing waits for the bus to take the message only.
      const gchar* uris[] = {uri, nullptr};
      g_dbus_connection_call(bus, kFileManager, "/org/freedesktop/FileManager1", kFileManager, "ShowItems",
                             g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             nullptr, nullptr);
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    g_object_unref(bus);
    g_free(uri);
    return present;
  }

  Result<Unit, std::string> open_folder(const std::string& path) const override {
    GAppInfo* app = g_app_info_get_default_for_type("inode/directory", FALSE);
    if (app == nullptr) return err(std::string(kNoFolderApplication));
    auto opened = launch(app, path);
    if (!opened)
      opened = err(std::string(g_app_info_get_name(app)) + ", the application set to open folders, could not open it: " +
                   opened.error());
    g_object_unref(app);
    return opened;
  }

 private:
  static constexpr const char* kFileManager = "org.freedesktop.FileManager1";
  // A bound on a bus that does not answer, which a working bus never nears.
  static constexpr int kBusAnswerMs = 1000;

  // Starts `app` on the folder and waits for GIO's answer on a main context of this thread's
  // own, so that the window's loop is never involved: GIO answers as soon as the program is
  // started (through its own launcher, which leaves no child to reap), or, for an application
  // started over D-Bus, when it took the folder or the bus said why not (bounded by D-Bus's
  // timeout).
  static Result<Unit, std::string> launch(GAppInfo* app, const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
      std::string why = error->message;
      g_error_free(error);
      return err(why);
    }
    GList uris{uri, nullptr, nullptr};
    struct Answer {
      bool given = false;
      GError* error = nullptr;
    } answer;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    g_app_info_launch_uris_async(app, &uris, nullptr, nullptr,
                                 [](GObject* source, GAsyncResult* result, gpointer data) {
                                   auto* answer = static_cast<Answer*>(data);
                                   g_app_info_launch_uris_finish(G_APP_INFO(source), result, &answer->error);
                                   answer->given = true;
                                 },
                                 &answer);
    while (!answer.given) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_free(uri);
    if (answer.error == nullptr) return Unit{};
    std::string why = answer.error->message;
    g_error_free(answer.error);
    return err(why);
  }

  // Asks the bus itself, which answers at once, whether a file manager is running on it or
  // can be started by it.
  static bool file_manager_on(GDBusConnection* bus) {
    auto ask_bus = [&](const char* method, GVariant* args) {
      return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, kBusAnswerMs, nullptr,
                                         nullptr);
    };
    bool found = false;
    if (GVariant* owned = ask_bus("NameHasOwner", g_variant_new("(s)", kFileManager))) {
      gboolean has_owner = FALSE;
      g_variant_get(owned, "(b)", &has_owner);
      found = has_owner;
      g_variant_unref(owned);
    }
    if (found) return true;
    if (GVariant* names = ask_bus("ListActivatableNames", nullptr)) {
      const gchar** listed = nullptr;
      g_variant_get(names, "(^a&s)", &listed);
      for (size_t i = 0; listed != nullptr && listed[i] != nullptr && !found; ++i)
        found = g_strcmp0(listed[i], kFileManager) == 0;
      g_free(listed);
      g_variant_unref(names);
    }
    return found;
  }
};

}  // namespace

const Launcher& system_launcher() {
  static const SystemLauncher launcher;  // stateless
  return launcher;
}

}  // namespace halvex::apps
