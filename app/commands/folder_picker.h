#pragma once
// The native folder picker, supplied by the window shell (GtkFileChooserNative); tests
// use a fake. `pick_folder` is called on a worker thread of the blocking pool and blocks
// it until the user chooses a folder or closes the picker.
#include <optional>
#include <string>

namespace halvex::commands {

// What the picker gave: a local path (OS bytes) or a URL such as "file:///home/a%20b".
struct PickedItem {
  enum class Kind { path, url } kind = Kind::path;
  std::string value;
};

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Default options; nothing when the user cancelled.
  virtual std::optional<PickedItem> pick_folder() = 0;
};

}  // namespace halvex::commands
