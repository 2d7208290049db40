/*
 * Shows the desktop's folder chooser on the GTK thread through MainQueue, while the calling thread
 * waits on a future for the choice. Each Request is settled exactly once, either by the dialog's
 * response or by shutdown. shared_ keeps weak references to open requests, so shutdown can release
 * every waiter. pick_folder must run off the GTK thread, since it waits for a task that runs
 * there.
 */
#include "app/shell/native_folder_picker.h"

#include <future>

#include <gtk/gtk.h>

namespace halvex::shell {

struct NativeFolderPicker::Request {
  std::promise<std::optional<commands::PickedItem>> promise;
  std::once_flag once;
  // call_once lets both the response and shutdown call finish. The later call does nothing instead
  // of setting the promise twice.
  void finish(std::optional<commands::PickedItem> item) {
    std::call_once(once, [&] { promise.set_value(std::move(item)); });
  }
};

namespace {

// Keeps the request alive while its dialog is open. It is deleted in on_response.
struct DialogRef {
  std::shared_ptr<NativeFolderPicker::Request> request;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* ref = static_cast<DialogRef*>(data);
  std::optional<commands::PickedItem> picked;
  // On accept, a local path is preferred, with the URI as the fallback. Cancel, or closing the
  // dialog, gives nothing.
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (char* path = gtk_file_chooser_get_filename(chooser)) {
      picked = commands::PickedItem{commands::PickedItem::Kind::path, path};
      g_free(path);
    } else if (char* uri = gtk_file_chooser_get_uri(chooser)) {
      picked = commands::PickedItem{commands::PickedItem::Kind::url, uri};
      g_free(uri);
    }
  }
  ref->request->finish(std::move(picked));
  delete ref;
  // Releases the reference that gtk_file_chooser_native_new handed out.
  g_object_unref(dialog);
}

}  // namespace

NativeFolderPicker::NativeFolderPicker(std::shared_ptr<MainQueue> queue, std::function<GtkWindow*()> parent,
                                       std::string start_folder)
    : queue_(std::move(queue)), parent_(std::move(parent)), start_folder_(std::move(start_folder)) {}

std::optional<commands::PickedItem> NativeFolderPicker::pick_folder() {
  auto request = std::make_shared<Request>();
  auto answer = request->promise.get_future();
  {
    std::lock_guard lock(shared_->mutex);
    // After shutdown, nothing is shown and the call returns at once.
    if (shared_->closed) return std::nullopt;
    // Entries of requests that have finished are pruned, so the list does not grow with each call.
    std::erase_if(shared_->open, [](const auto& w) { return w.expired(); });
    shared_->open.push_back(request);
  }
  // The lambda carries copies of the parent callback and the start folder. parent() is called on
  // the GTK thread.
  bool posted = queue_->post([request, parent = parent_, start = start_folder_] {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, parent(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new DialogRef{request});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  // A closed queue drops the task, so no dialog will ever answer; waiting would never end.
  if (!posted) return std::nullopt;
  return answer.get();
}

void NativeFolderPicker::shutdown() {
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  // Every waiter still open is released with nothing. Later calls are refused at the closed check.
  for (const auto& weak : shared_->open)
    if (auto request = weak.lock()) request->finish(std::nullopt);
  shared_->open.clear();
}

}  // namespace halvex::shell
