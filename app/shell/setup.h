#pragma once
// The set-up step, run once on the GTK thread when the loop starts: data folder,
// "halvex.db", rules, window material, main window, protected locations, AppState.
#include <string>

#include "core/result.h"

namespace halvex::shell {

class Application;

// The error's display text on failure; what was built so far is released.
Result<Unit, std::string> setup(Application& app);

}  // namespace halvex::shell
