#pragma once
// How the uninstaller and the file manager are started: a seam so that tests can check
// what would be started without opening windows.
#include <chrono>
#include <cstdint>
#include <optional>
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
  // Starts a program without waiting for it.
  virtual Result<Unit, platform::OsError> spawn(const std::vector<std::string>& argv) const = 0;
  // Starts a program and waits at most `limit` for its exit code; none when it still runs.
  virtual Result<std::optional<uint32_t>, platform::OsError> run_for(const std::vector<std::string>& argv,
                                                                     std::chrono::milliseconds limit) const = 0;
  // Asks the desktop's file manager to show items (D-Bus org.freedesktop.FileManager1);
  // false when no file manager took the request.
  virtual bool show_items(const std::string& uri) const = 0;
};

// The running desktop's launcher.
const Launcher& system_launcher();

}  // namespace halvex::apps
