/*
 * Scans a folder's entries for a name that starts with renderD, stopping at the first match.
 */
#include "app/shell/render_node.h"

#include <glib.h>

#include <string_view>

namespace halvex::shell {

bool has_render_node(const std::string& dri_folder) {
  GDir* dir = g_dir_open(dri_folder.c_str(), 0, nullptr);
  // A missing or unreadable folder counts as having no render node.
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (std::string_view(name).starts_with("renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

}  // namespace halvex::shell
