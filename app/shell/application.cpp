/*
 * Runs the window shell around one main window: it creates the window with its data folders and
 * hooks, routes each page call, and tears everything down in order. Each call is first checked
 * against the context's permissions. Window plugin calls are answered at once, while the
 * application's own commands go to a worker pool with a reply that is posted back through the main
 * queue. Calls that arrive before the AppState is registered are refused, and shut_down closes the
 * queue before it stops jobs and frees the workers, the state and the window.
 */
#include "app/shell/application.h"

#include <gtk/gtk.h>

#include "app/apps/launcher.h"
#include "app/commands/app_state.h"
#include "app/commands/dispatcher.h"
#include "app/shell/render_node.h"
#include "app/shell/window_commands.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"

namespace halvex::shell {

namespace {

constexpr std::string_view kShellLogTarget = "halvex_lib::shell";

// Answers a call exactly once: with the command layer's answer, or with an error when the
// layer dropped the call without one.
class ReplyOnce {
 public:
  ReplyOnce(std::shared_ptr<MainQueue> queue, std::function<void(commands::Answer)> deliver)
      : queue_(std::move(queue)), deliver_(std::move(deliver)) {}
  ~ReplyOnce() {
    if (!sent_) send({false, "the command ended without an answer"});
  }
  void send(commands::Answer answer) {
    if (sent_) return;
    sent_ = true;
    // The answer is posted rather than delivered here, because send runs on whatever thread holds
    // the reply, while the delivery touches the window.
    queue_->post([deliver = deliver_, answer = std::move(answer)]() mutable { deliver(std::move(answer)); });
  }

 private:
  std::shared_ptr<MainQueue> queue_;
  std::function<void(commands::Answer)> deliver_;
  // The first send sets this flag, and later sends, including the destructor's, do nothing, so a
  // command that replies and is then destroyed produces exactly one answer.
  bool sent_ = false;
};

}  // namespace

Application::Application(const AppContext& context, LogWriter log, RunOptions options)
    : context_(context), log_(std::move(log)), options_(std::move(options)) {}

Application::~Application() { shut_down(); }

Result<Unit, std::string> Application::create_main_window(commands::Material material) {
  auto local = platform::local_data_dir();
  if (!local) return err(std::string("unknown path: the local application-data folder cannot be resolved"));
  // A local folder "L" and the identifier "com.halvex.app" give "L/com.halvex.app/webview", with
  // "data" and "cache" below it.
  std::string base = platform::join_path(platform::join_path(*local, context_.identifier), "webview");
  WindowSettings settings{platform::join_path(base, "data"), platform::join_path(base, "cache"), options_.automation,
                          material == commands::Material::mica, options_.keep_compositing || has_render_node()};
  WindowHooks hooks{
      .on_call = [this](std::string command, std::string args,
                        uint64_t id) { on_page_call(std::move(command), std::move(args), id); },
      .on_closed = [] { gtk_main_quit(); },
      .open_in_browser =
          [this](const std::string& uri) {
            // A failed launch is only logged as a warning; the page gets no error.
            if (auto started = apps::system_launcher().spawn({"xdg-open", uri}); !started)
              log_.log(LogLevel::warn, kShellLogTarget,
                       "could not open " + uri + " in the web browser: " + started.error().text());
          },
      .warn = [this](const std::string& message) { log_.log(LogLevel::warn, kShellLogTarget, message); },
  };
  auto window = MainWindow::create(context_, settings, std::move(hooks));
  if (!window) return err(window.error());
  window_ = std::move(window.value());
  return Unit{};
}

void Application::register_state(std::unique_ptr<commands::AppState> state) {
  if (!state_) state_ = std::move(state);
}

std::unique_ptr<commands::FolderPicker> Application::take_folder_picker() {
  // A picker supplied in the options is handed over once; because the move leaves it empty, a
  // second call makes a native picker.
  if (options_.folder_picker) return std::move(options_.folder_picker);
  auto picker = std::make_unique<NativeFolderPicker>(
      queue_, [this]() -> GtkWindow* { return window_ ? window_->gtk_window() : nullptr; },
      platform::profile_dir().value_or(""));
  // A raw pointer is kept so that shut_down can still stop the picker after ownership has passed
  // to the caller.
  native_picker_ = picker.get();
  return picker;
}

void Application::quit() { gtk_main_quit(); }

void Application::on_page_call(std::string command, std::string args_json, uint64_t reply_id) {
  // The label passed here is always kMainLabel, so only the local-page test and the key set decide
  // the outcome.
  if (auto refusal = check_page_call(context_, command, kMainLabel, window_->shows_local_page())) {
    window_->answer(reply_id, false, *refusal);
    return;
  }
  if (command.starts_with("plugin:")) {
    commands::Answer answer = run_window_command(*window_, command, args_json);
    window_->answer(reply_id, answer.ok, answer.text);
    return;
  }
  if (!state_) {
    window_->answer(reply_id, false, "the application is not set up yet");
    return;
  }
  // Off the GTK thread: even a short command may wait for a lock held by a long one.
  auto once = std::make_shared<ReplyOnce>(queue_, [this, reply_id](commands::Answer answer) {
    if (window_) window_->answer(reply_id, answer.ok, answer.text);
  });
  commands::Reply reply = [once](commands::Answer answer) { once->send(std::move(answer)); };
  commands::ChannelSink sink = [queue = queue_, this](uint32_t channel, std::string delivery) {
    queue->post([this, channel, delivery = std::move(delivery)] {
      if (window_) window_->run_callback(channel, delivery);
    });
  };
  // The task holds the raw AppState pointer, which is why shut_down frees the workers before the
  // state. The second callable answers that the application is shutting down.
  workers_->spawn({[state = state_.get(), command = std::move(command), args = std::move(args_json), reply,
                    sink](uint64_t) { commands::invoke_handler(*state, command, args, reply, sink); },
                   [reply](uint64_t) { reply({false, "the application is shutting down"}); }});
}

void Application::shut_down() {
  // The queue is closed before the jobs below are stopped, so their late answers are never posted
  // toward a window that is about to be destroyed.
  queue_->close();
  if (native_picker_ != nullptr) {
    native_picker_->shutdown();
    native_picker_ = nullptr;  // owned by the state, which goes below
  }
  if (state_) {
    // Running jobs stop early and answer into the closed queue.
    commands::stop_every_job(*state_);
  }
  workers_.reset();
  state_.reset();
  window_.reset();
}

}  // namespace halvex::shell
