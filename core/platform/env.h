#pragma once
// Environment and known folders of the current user.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvex::platform {

// Every variable of the process environment as (name, value), in environment order.
std::vector<std::pair<std::string, std::string>> environment_block();

std::optional<std::string> env_var(const char* name);

// $HOME, else the home folder of the password database.
std::optional<std::string> profile_dir();
// The home folders of every account in the account database (the password file and whatever
// else the system's name service lists), each once, in the order listed, at most `cap` of
// them; a home that is not an absolute path is left out. Read now.
std::vector<std::string> account_homes(size_t cap);
// Per-user settings: $XDG_CONFIG_HOME when it is an absolute path (the XDG rules ignore any
// other), else ~/.config.
std::optional<std::string> roaming_data_dir();
// Per-user data: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::optional<std::string> local_data_dir();

// The user folders as the desktop names them, in its language (~/Dokumente, ~/Images): the
// XDG_*_DIR settings of user-dirs.dirs in the settings folder `settings` of the account whose
// home is `home`, read now. None when the file is missing, is no regular file or cannot be
// read (a device is not even opened); only its first 64 KiB are read.
std::vector<std::string> user_folders_at(const std::string& settings, const std::string& home);
// The same from the text of such a file, for the profile folder `home`. The file is shell-like
// (XDG_DOCUMENTS_DIR="$HOME/Dokumente"); as the XDG rules say, only a quoted value that is
// "$HOME", starts with "$HOME/" or is an absolute path counts, and every other line is ignored.
// A backslash keeps the character after it. Nothing is expanded or run.
std::vector<std::string> user_folders_in(std::string_view text, std::string_view home);

}  // namespace halvex::platform
