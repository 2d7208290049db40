#include "app/shell/shell.h"

#include <cstdio>
#include <optional>

#include <gtk/gtk.h>

#include "app/shell/application.h"
#include "app/shell/setup.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"
#include "core/platform/thread.h"

namespace halvex::shell {

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return kExitFailure;
}

// The log plugin's start: "<local data>/<identifier>/logs/<package>.log".
Result<LogWriter, std::string> start_log(const AppContext& context) {
  auto local = platform::local_data_dir();
  if (!local) return err(std::string("log plugin: the local application-data folder cannot be resolved"));
  std::string folder = platform::join_path(platform::join_path(*local, context.identifier), "logs");
  auto log = LogWriter::open(folder, log_file_name(context.package), stdout);
  if (!log) return err("log plugin: " + log.error().text());
  return std::move(log.value());
}

struct SetupHook {
  Application* app;
  std::optional<std::string> error;
};

}  // namespace

int run(const AssetTable& assets, RunOptions options) {
  // The context, on a thread of its own with a large stack, while this thread waits.
  std::optional<AppContext> context;
  std::string panic;
  auto created = platform::run_on_thread_and_join("generated context creation", kContextStack, [&] {
    try {
      context.emplace(make_app_context(assets));
    } catch (const std::exception& e) {
      panic = e.what();
    }
  });
  if (!created) return fail("unable to create thread with 8MiB stack: " + created.error().text());
  if (!context) return fail("creating the generated application context panicked: " + panic);

  // Build the application: the event loop, then the plugins (the log opens its file).
  if (!gtk_init_check(nullptr, nullptr))
    return fail("error while running Halvex: the event loop cannot be created (no display)");
  auto log = start_log(*context);
  if (!log) return fail("error while running Halvex: " + log.error());
  Application app(*context, std::move(log.value()), std::move(options));

  // The set-up step runs once, first thing in the loop.
  SetupHook hook{&app, std::nullopt};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* hook = static_cast<SetupHook*>(data);
        if (auto done = setup(*hook->app); !done) {
          hook->error = done.error();
          hook->app->quit();
        }
        return G_SOURCE_REMOVE;
      },
      &hook, nullptr);
  gtk_main();
  app.shut_down();
  if (hook.error) return fail("Failed to setup app: error encountered during setup hook: " + *hook.error);
  return 0;
}

}  // namespace halvex::shell
