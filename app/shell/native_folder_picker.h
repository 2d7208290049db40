#pragma once
// pick_folder's picker: GtkFileChooserNative shown on the GTK thread while the calling
// worker waits for the answer.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/folder_picker.h"
#include "app/shell/main_queue.h"

typedef struct _GtkWindow GtkWindow;

namespace halvex::shell {

class NativeFolderPicker : public commands::FolderPicker {
 public:
  // `parent` is asked on the GTK thread for the window the picker belongs to.
  NativeFolderPicker(std::shared_ptr<MainQueue> queue, std::function<GtkWindow*()> parent, std::string start_folder);
  std::optional<commands::PickedItem> pick_folder() override;
  // Answers every open or later request with nothing (the loop has ended).
  void shutdown();

  struct Request;

 private:
  struct Shared {
    std::mutex mutex;
    bool closed = false;
    std::vector<std::weak_ptr<Request>> open;
  };
  std::shared_ptr<MainQueue> queue_;
  std::function<GtkWindow*()> parent_;
  std::string start_folder_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace halvex::shell
