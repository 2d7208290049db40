#pragma once
#include <string>

#include "app/apps/launcher.h"

namespace halvex::apps {

// Shows a file or folder in the desktop's file manager: hands it to the file manager to
// select, else opens its containing folder with the application the desktop opens folders
// with. Waits for neither to show it. Fails, with a text naming what was tried, when the
// session bus has no file manager and no application opens folders, or the one that does
// could not be started.
Result<Unit, std::string> reveal_in_explorer(const std::string& path, const Launcher& launcher);

}  // namespace halvex::apps
