#pragma once
// The program's run: the context built on its own thread, the GTK loop with the log and
// dialog plugins, the set-up step, and the page's calls carried to the command layer.
#include "app/shell/asset_table.h"
#include "app/shell/run_options.h"

namespace halvex::shell {

inline constexpr int kExitFailure = 101;

// Runs the application until its window closes. Returns the process exit status: 0 after
// a normal end, 101 after a start-up failure (its message written to standard error).
int run(const AssetTable& assets, RunOptions options);

}  // namespace halvex::shell
