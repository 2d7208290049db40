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
  bool show_items(const std::string& uri) const override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      g_clear_error(&error);
      return false;
    }
    const bool present = file_manager_on(bus);
    if (present) {
      // Sent without a callback, the call asks for no reply: a file manager that is busy or
      // still starting shows the items when it gets to them, and nothing here waits for it.
      // The bus starts an activatable one. Flushing waits for the bus to take the message only.
      const gchar* uris[] = {uri.c_str(), nullptr};
      g_dbus_connection_call(bus, kFileManager, "/org/freedesktop/FileManager1", kFileManager, "ShowItems",
                             g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                             nullptr, nullptr);
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    g_object_unref(bus);
    return present;
  }

 private:
  static constexpr const char* kFileManager = "org.freedesktop.FileManager1";
  // A bound on a bus that does not answer, which a working bus never nears.
  static constexpr int kBusAnswerMs = 1000;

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
