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
  // Hands a file or folder to the desktop's file manager to show selected (D-Bus
  // org.freedesktop.FileManager1), without waiting for it to show it; false when the session
  // bus has no file manager.
  virtual bool show_items(const std::string& path) const = 0;
  // Opens a folder with the application the desktop opens folders with (GIO's default for
  // inode/directory). Answers once that application has started (one started over D-Bus: once
  // it took the folder), never waiting for its window; fails, saying why, when there is none or
  // GIO could not start it.
  virtual Result<Unit, std::string> open_folder(const std::string& path) const = 0;
};

// What open_folder says when the desktop has no application that opens folders.
inline constexpr const char* kNoFolderApplication = "no application is set to open folders";

// The running desktop's launcher.
const Launcher& system_launcher();

}  // namespace halvex::apps
