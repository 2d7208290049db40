#pragma once
// The program's run: the context built on its own thread, the GTK loop with the log and
// dialog plugins, the set-up step, and the page's calls carried to the command layer.
#include <memory>

#include "app/commands/folder_picker.h"
#include "app/shell/asset_table.h"

namespace halvex::shell {

inline constexpr int kExitFailure = 101;

struct RunOptions {
  // The test entry: automation allowed, so a WebDriver session can drive the window.
  bool automation = false;
  // Replaces the native folder picker (tests must not drive a native dialog).
  std::unique_ptr<commands::FolderPicker> folder_picker;
  // Keeps WebKit's GL compositing even without a GPU: WebDriver's screenshots need it.
  bool keep_compositing = false;
};

// Runs the application until its window closes. Returns the process exit status: 0 after
// a normal end, 101 after a start-up failure (its message written to standard error).
int run(const AssetTable& assets, RunOptions options);

}  // namespace halvex::shell
