// The test entry: the same program with WebDriver automation allowed. When
// HALVEX_TEST_PICK_FOLDER is set, pick_folder answers that folder without a dialog (an empty
// value: a cancel); otherwise the native picker is used. It keeps WebKit's GL compositing,
// which WebDriver's screenshots need, unless HALVEX_TEST_PAINT_AS_SHIPPED is set (the window
// benchmark, which takes none, times the window as the program paints it). Like the program, it
// reads no arguments.
#include "app/shell/shell.h"
#include "core/platform/env.h"

namespace halvex::shell {
const AssetTable& embedded_interface();
}

namespace {

class ScriptedFolderPicker : public halvex::commands::FolderPicker {
 public:
  std::optional<halvex::commands::PickedItem> pick_folder() override {
    auto folder = halvex::platform::env_var("HALVEX_TEST_PICK_FOLDER");
    if (!folder || folder->empty()) return std::nullopt;
    return halvex::commands::PickedItem{halvex::commands::PickedItem::Kind::path, *folder};
  }
};

}  // namespace

int main() {
  halvex::shell::RunOptions options;
  options.automation = true;
  options.keep_compositing = !halvex::platform::env_var("HALVEX_TEST_PAINT_AS_SHIPPED");
  if (halvex::platform::env_var("HALVEX_TEST_PICK_FOLDER"))
    options.folder_picker = std::make_unique<ScriptedFolderPicker>();
  return halvex::shell::run(halvex::shell::embedded_interface(), std::move(options));
}
