#pragma once
// The window shell's own commands that the page may call ("plugin:window|..."), run on
// the GTK thread. The access check has already passed when they arrive here.
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/shell/main_window.h"

namespace halvex::shell {

commands::Answer run_window_command(MainWindow& window, std::string_view command, std::string_view args_json);

}  // namespace halvex::shell
