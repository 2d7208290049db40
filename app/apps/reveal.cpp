/*
 * Reveals a path by asking the launcher to select it, else by opening its parent folder.
 */
#include "app/apps/reveal.h"

#include "core/platform/fs.h"

namespace halvex::apps {

Result<Unit, std::string> reveal_in_explorer(const std::string& path, const Launcher& launcher) {
  if (launcher.show_items(path)) return Unit{};
  std::string folder = platform::parent_path(path);
  // A path with no parent is opened itself.
  if (folder.empty()) folder = path;
  auto opened = launcher.open_folder(folder);
  if (!opened) return err("no file manager is on the session bus, and " + opened.error());
  return Unit{};
}

}  // namespace halvex::apps
