/*
 * Builds the program's fixed context and decides which page calls may run. make_app_context parses
 * the built-in version, fills the identity and policy fields and keeps a pointer to the embedded
 * asset table, so that table must outlive the context. The UiCapability inside the context turns
 * the granted group table into "plugin:<group>|<command>" keys once, when it is constructed.
 * check_page_call reads those keys for each plugin call, after it has refused anything that did
 * not come from the local page.
 */
#include "app/shell/app_context.h"

#include <charconv>
#include <stdexcept>

#include <fmt/core.h>

namespace halvex::shell {

namespace {

// The granted commands by group: the core default sets plus five window commands.
struct Group {
  std::string_view name;
  // Each command becomes one key under its group's name: "window" with "close" gives
  // "plugin:window|close".
  std::initializer_list<std::string_view> commands;
};

const Group kGrantedGroups[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
      "resolve_external_bin"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
      "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
      "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible", "show_menu"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "set_theme", "start_dragging", "theme", "title",
      "toggle_maximize"}},
};

// Only a complete run of decimal digits that fits in unsigned passes. "" fails, "12a" fails
// because from_chars stops before the 'a', and a value past the unsigned range fails through ec.
// "007" fails the leading-zero rule, while "0" passes.
std::optional<unsigned> parse_number(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;  // no leading zeros
  return value;
}

}  // namespace

std::optional<SemVer> parse_version(std::string_view text) {
  size_t a = text.find('.');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = text.find('.', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto major = parse_number(text.substr(0, a));
  auto minor = parse_number(text.substr(a + 1, b - a - 1));
  auto patch = parse_number(text.substr(b + 1));
  if (!major || !minor || !patch) return std::nullopt;
  return SemVer{*major, *minor, *patch};
}

UiCapability::UiCapability() {
  for (const Group& group : kGrantedGroups)
    for (std::string_view command : group.commands) keys_.insert(fmt::format("plugin:{}|{}", group.name, command));
}

bool UiCapability::grants(std::string_view command, std::string_view window_label, bool local_page) const {
  // All three conditions must hold: a local page, the window labelled "main", and an exact key
  // match. A command from an ungranted group, or a call on any other window, is refused.
  return local_page && window_label == kMainLabel && keys_.contains(command);
}

AppContext make_app_context(const AssetTable& assets) {
  auto version = parse_version(kVersion);
  if (!version) throw std::runtime_error("the built-in version does not parse");
  AppContext context;
  context.product_name = kProductName;
  context.identifier = kIdentifier;
  context.content_security_policy = kContentSecurityPolicy;
  // Authors stays empty, and the version is the parsed kVersion, so "0.1.0" gives {0, 1, 0}.
  context.package = PackageInfo{std::string(kProductName), *version, "", std::string(kDescription),
                                std::string(kShortName)};
  context.assets = &assets;
  return context;
}

std::optional<std::string> check_page_call(const AppContext& context, std::string_view command,
                                           std::string_view window_label, bool local_page) {
  // This test runs first, so a foreign page is refused even for the application's own commands;
  // from the local page those commands pass without a key lookup.
  if (!local_page)
    return fmt::format("{} not allowed: the call did not come from the program's own page", command);
  if (!command.starts_with("plugin:")) return std::nullopt;
  if (context.capability.grants(command, window_label, local_page)) return std::nullopt;
  return fmt::format("{} not allowed on window \"{}\": the page has no permission for it", command, window_label);
}

std::string log_file_name(const PackageInfo& package) { return package.name + ".log"; }

}  // namespace halvex::shell
