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
  Result<std::optional<uint32_t>, platform::OsError> run_for(const std::vector<std::string>& argv,
                                                             std::chrono::milliseconds limit) const override {
    return platform::run_for(argv, limit);
  }
  bool show_items(const std::string& uri) const override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      g_clear_error(&error);
      return false;
    }
    const gchar* uris[] = {uri.c_str(), nullptr};
    // The call returns as soon as the file manager accepted the request; it does not wait
    // for any window. Without a file manager on the bus it fails at once. A file manager
    // that is still starting may not answer in time: it has the request, so it counts as
    // taken (opening the folder a second way would show it twice).
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    bool ok = reply != nullptr || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
    return ok;
  }
};

}  // namespace

const Launcher& system_launcher() {
  static const SystemLauncher launcher;  // stateless
  return launcher;
}

}  // namespace halvex::apps
