#pragma once
// Environment and known folders of the current user.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvex::platform {

// Every variable of the process environment as (name, value), in environment order.
std::vector<std::pair<std::string, std::string>> environment_block();

std::optional<std::string> env_var(const char* name);

// $HOME, else the home folder of the password database.
std::optional<std::string> profile_dir();
// Per-user settings: $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::string> roaming_data_dir();
// Per-user data: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::string> local_data_dir();

}  // namespace halvex::platform
