#pragma once
// How an entry point asks the program to run: what the test entry changes.
#include <memory>

#include "app/commands/folder_picker.h"

namespace halvex::shell {

struct RunOptions {
  // The test entry: automation allowed, so a WebDriver session can drive the window.
  bool automation = false;
  // Replaces the native folder picker (tests must not drive a native dialog).
  std::unique_ptr<commands::FolderPicker> folder_picker;
  // Keeps WebKit's GL compositing even without a GPU: WebDriver's screenshots need it.
  bool keep_compositing = false;
};

}  // namespace halvex::shell
