#pragma once
#include <chrono>
#include <string>

#include "app/apps/launcher.h"

namespace halvex::apps {

// The file:// URI of an absolute path, every byte outside the unreserved set and "/"
// percent-encoded.
std::string file_uri(const std::string& path);

// How long xdg-open has to say that it could not open a folder. A failing xdg-open (no
// handler for folders, a broken desktop setting) says so within a moment; one that is
// still running then has started a file manager, which it may wait for until its window
// closes (its generic way does), so it counts as having shown the folder.
inline constexpr std::chrono::milliseconds kOpenerVerdictTime{3000};

// Shows a file or folder in the desktop's file manager: asks the file manager to select it,
// else opens its containing folder with xdg-open. Fails, with a text naming what was tried,
// when no file manager took the request and xdg-open is missing, could not start or ended
// with a failure within `limit`.
Result<Unit, std::string> reveal_in_explorer(const std::string& path, const Launcher& launcher,
                                             std::chrono::milliseconds limit = kOpenerVerdictTime);

}  // namespace halvex::apps
