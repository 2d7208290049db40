/*
 * Builds the application state in order and returns at the first failing step with its error text.
 * The rules, the store and the history path are moved into AppSetup only after every step has
 * succeeded, so no partial state is ever registered. The main window is created before the state
 * exists.
 */
#include "app/shell/setup.h"

#include "app/apps/registry.h"
#include "app/shell/application.h"
#include "app/shell/window_material.h"
#include "core/platform/append_file.h"
#include "core/platform/env.h"
#include "core/platform/fs.h"
#include "core/rules/rule_file.h"
#include "core/rules/rule_set.h"
#include "core/store/store.h"

namespace halvex::shell {

Result<Unit, std::string> setup(Application& app) {
  // 1-2. The data folder, with every missing parent.
  auto roaming = platform::roaming_data_dir();
  if (!roaming) return err(std::string("unknown path: the roaming application-data folder cannot be resolved"));
  std::string data_dir = platform::join_path(*roaming, app.context().identifier);
  if (auto made = platform::create_dir_all(data_dir); !made) return err(made.error().text());

  // 3. The history database.
  std::string history_file = platform::join_path(data_dir, "halvex.db");
  auto store = open_database(history_file);
  if (!store) return err(store.error().text());

  // 4. The rules; the environment snapshot is not kept.
  auto rules = [] {
    RuleEnv env = capture_environment();
    // The environment snapshot lives only inside this lambda, so it is dropped once the rules are
    // loaded.
    return load_rules(builtin_rules_json(), env);
  }();
  if (!rules) return err(rules.error().text());

  // 5-6. The window material, then the main window.
  commands::Material material = detect_window_material(apps::system_registry());
  if (auto window = app.create_main_window(material); !window) return err(window.error());

  // 7-8. The one AppState (protected locations are resolved for each deletion).
  LogWriter& log = app.log();
  commands::AppServices services;
  // The logger holds a reference to the application's log, so it stays valid only while that log
  // does.
  services.log = commands::Logger(
      [&log](LogLevel level, std::string_view target, std::string_view message) { log.log(level, target, message); });
  services.picker = app.take_folder_picker();
  commands::AppSetup parts{std::move(rules.value()), std::move(store.value()), std::move(history_file), material,
                           commands::Platform::linux, std::move(services)};
  // Registering is the last step, and nothing after it can fail.
  app.register_state(std::make_unique<commands::AppState>(std::move(parts)));
  return Unit{};
}

}  // namespace halvex::shell
