#pragma once
#include <string>

#include "app/apps/launcher.h"

namespace halvex::apps {

// The file:// URI of an absolute path, every byte outside the unreserved set and "/"
// percent-encoded.
std::string file_uri(const std::string& path);

// Shows a file or folder in the desktop's file manager: asks the file manager to select it,
// else opens its containing folder with xdg-open. Never waits for the file manager; fails
// only when nothing could be started.
Result<Unit, platform::OsError> reveal_in_explorer(const std::string& path, const Launcher& launcher);

}  // namespace halvex::apps
