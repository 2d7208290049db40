#pragma once
#include <string>

#include "app/apps/launcher.h"

namespace halvex::apps {

// The file:// URI of an absolute path, every byte outside the unreserved set and "/"
// percent-encoded.
std::string file_uri(const std::string& path);

// Shows a file or folder in the desktop's file manager: hands it to the file manager to
// select, else opens its containing folder with xdg-open. Waits for neither (a file manager
// may take long to start, and xdg-open may wait for the window it opened). Fails, with a text
// naming what was tried, when the session bus has no file manager and xdg-open is missing or
// could not start.
Result<Unit, std::string> reveal_in_explorer(const std::string& path, const Launcher& launcher);

}  // namespace halvex::apps
