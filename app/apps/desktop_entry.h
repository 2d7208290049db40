#pragma once
// What the program list needs from a launcher (.desktop file): the keys of its
// "[Desktop Entry]" group that say what it is called and whether menus show it.
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/beneath.h"
#include "core/platform/fs.h"

namespace halvex::apps {

struct DesktopEntry {
  std::optional<std::string> name;  // the unlocalised Name, escapes resolved
  std::optional<std::string> type;
  bool no_display = false;
  bool hidden = false;

  // An application that menus show: Type=Application, neither NoDisplay nor Hidden true.
  bool visible_application() const { return type == "Application" && !no_display && !hidden; }
};

// Reads the "[Desktop Entry]" group of a launcher's text; other groups (actions) and
// localised keys (Name[de]) are ignored. The first occurrence of a key counts.
DesktopEntry parse_desktop_entry(std::string_view text);

// The launcher file at `relative` inside `folder` (read as read_file_text does); nothing when
// it cannot be read.
std::optional<DesktopEntry> read_desktop_entry(const platform::Fd& folder, std::string_view relative,
                                               platform::InsideLinks links);

}  // namespace halvex::apps
