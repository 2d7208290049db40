#pragma once
// How the uninstaller and the file manager are started: a seam so that tests can check
// what would be started without opening windows.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::apps {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Runs a program with the standard handles inherited and waits for its exit code.
  virtual Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>& argv) const = 0;
  // Starts a program without waiting for it, leaving nothing behind that waits for it.
  virtual Result<Unit, platform::OsError> spawn(const std::vector<std::string>& argv) const = 0;
  // Hands items to the desktop's file manager to show (D-Bus org.freedesktop.FileManager1),
  // without waiting for it to show them; false when the session bus has no file manager.
  virtual bool show_items(const std::string& uri) const = 0;
};

// The running desktop's launcher.
const Launcher& system_launcher();

}  // namespace halvex::apps
