/*
 * Checks the label, strips the "plugin:window|" prefix and maps each remaining name to a
 * MainWindow call. Answers are JSON text on success and plain text on failure.
 */
#include "app/shell/window_commands.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace halvex::shell {

namespace {

commands::Answer ok(std::string json = "null") { return {true, std::move(json)}; }
commands::Answer fail(std::string text) { return {false, std::move(text)}; }

}  // namespace

commands::Answer run_window_command(MainWindow& window, std::string_view command, std::string_view args_json) {
  // Parsing without exceptions yields a discarded value on bad JSON. Any non-object, arrays
  // included, becomes an empty object, so malformed args act as no args.
  nlohmann::json args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object()) args = nlohmann::json::object();
  // A missing label means the main window. A present one must be the exact string kMainLabel:
  // {"label":7} fails with "window not found: 7".
  if (auto label = args.find("label"); label != args.end() && !(label->is_string() && *label == kMainLabel))
    return fail(fmt::format("window not found: {}", label->dump()));

  constexpr std::string_view prefix = "plugin:window|";
  if (!command.starts_with(prefix)) return fail(fmt::format("{} is not available in this window shell", command));
  std::string_view name = command.substr(prefix.size());

  if (name == "set_theme") {
    auto value = args.find("value");
    // A missing or null value goes back to the system theme (nullopt); "dark" passes true and
    // "light" passes false.
    if (value == args.end() || value->is_null()) {
      window.set_theme(std::nullopt);
      return ok();
    }
    if (value->is_string() && (*value == "light" || *value == "dark")) {
      window.set_theme(*value == "dark");
      return ok();
    }
    return fail(fmt::format("invalid args `value` for command `set_theme`: expected null, \"light\" or \"dark\", got {}",
                            value->dump()));
  }
  // The comma operator runs the void window call and then answers ok(), whose text is the JSON
  // null.
  if (name == "start_dragging") return window.start_dragging(), ok();
  if (name == "internal_toggle_maximize" || name == "toggle_maximize") return window.toggle_maximize(), ok();
  if (name == "minimize") return window.minimize(), ok();
  if (name == "close") return window.close(), ok();
  if (name == "is_maximized") return ok(window.is_maximized() ? "true" : "false");
  if (name == "title") return ok(nlohmann::json(window.title()).dump());
  return fail(fmt::format("{} is not available in this window shell", command));
}

}  // namespace halvex::shell
