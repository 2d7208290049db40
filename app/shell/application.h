#pragma once
// What the window shell holds while the loop runs: the context, the log, the main window,
// the one AppState and the threads that carry the page's calls.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/app_state.h"
#include "app/commands/blocking_pool.h"
#include "app/commands/dispatcher.h"
#include "app/shell/app_context.h"
#include "app/shell/log.h"
#include "app/shell/main_queue.h"
#include "app/shell/main_window.h"
#include "app/shell/native_folder_picker.h"
#include "app/shell/run_options.h"

namespace halvex::shell {

class Application {
 public:
  Application(const AppContext& context, LogWriter log, RunOptions options);
  ~Application();

  const AppContext& context() const { return context_; }
  LogWriter& log() { return log_; }

  // Set-up services (GTK thread).
  Result<Unit, std::string> create_main_window(commands::Material material);
  // Keeps the first AppState registered; a later one is dropped.
  void register_state(std::unique_ptr<commands::AppState> state);
  bool has_state() const { return state_ != nullptr; }
  // The folder picker the command layer gets: the test's, else the native one.
  std::unique_ptr<commands::FolderPicker> take_folder_picker();

  // Ends the loop from its own side (set-up failure).
  void quit();
  // Stops what still runs after the loop has ended, in a safe order. Idempotent.
  void shut_down();

 private:
  void on_page_call(std::string command, std::string args_json, uint64_t reply_id);
  void post_answer(uint64_t reply_id, commands::Answer answer);

  const AppContext& context_;
  LogWriter log_;
  RunOptions options_;
  std::shared_ptr<MainQueue> queue_ = MainQueue::create();
  NativeFolderPicker* native_picker_ = nullptr;  // owned by the state's services
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<commands::AppState> state_;
  // Page calls run here, off the GTK thread; a thread per call in flight, so a call waiting
  // for a lock never holds up another.
  std::unique_ptr<commands::BlockingPool> workers_ = std::make_unique<commands::BlockingPool>();
};

}  // namespace halvex::shell
