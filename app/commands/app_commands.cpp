// list_apps, uninstall_app and pick_folder: the commands that are not about the loaded scan.
#include <algorithm>
#include <cctype>

#include "app/apps/uninstall.h"
#include "app/commands/commands.h"
#include "core/path_key.h"
#include "core/text.h"

namespace halvex::commands {

namespace {

CommandResult list_apps_body(AppState& state) {
  std::vector<apps::InstalledApp> listed =
      apps::list_installed_apps(*state.services.installed_apps, apps::leftover_bases(), protected_places(state));
  const uint64_t list_id = ++state.last_apps_list_id;
  for (auto& app : listed) app.list_id = list_id;
  auto kept = listed;  // copied before the lock is taken
  *state.apps.lock() = std::move(kept);
  return answer_json(listed);
}

// The leftovers are deleted as the list the user was shown found them: that list alone, never
// one a later list_apps put in its place.
CommandResult uninstall_app_body(AppState& state, uint64_t list_id, const std::string& id, bool remove_app,
                                 const std::vector<std::string>& leftovers) {
  std::vector<apps::LeftoverPlace> listed;
  {
    auto kept = state.apps.lock();
    if (!*kept) return fail(kAppNotFoundMessage);
    auto app = std::find_if((*kept)->begin(), (*kept)->end(), [&](const apps::InstalledApp& a) { return a.id == id; });
    if (app == (*kept)->end()) return fail(kAppNotFoundMessage);
    if (app->list_id != list_id) return fail(kAppsChangedMessage);
    listed = app->leftover_places;
  }
  auto report = apps::run_uninstall(id, remove_app, leftovers, listed, [&state] { return protected_places(state); },
                                    *state.services.installed_apps, apps::leftover_bases(), *state.services.launcher);
  if (!report) return fail(report.error().text());
  return answer_json(*report);
}

CommandResult pick_folder_body(AppState& state) {
  if (!state.services.picker) return answer_null();
  std::optional<PickedItem> picked = state.services.picker->pick_folder();
  if (!picked) return answer_null();
  std::optional<std::string> path = picked->value;
  if (picked->kind == PickedItem::Kind::url) path = file_url_to_path(picked->value);
  if (!path) return answer_null();
  // Named by its real path, as the scan of it names it: a link picked (or a path through one)
  // shows where it leads from the progress screen on. One that cannot be resolved is answered
  // as picked, for the scan to say why.
  if (auto real = canonical_path(*path)) path = std::move(real.value());
  return answer_json(lossy_text(*path));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> file_url_to_path(std::string_view url) {
  if (!starts_with_ignoring_case(url, "file:")) return std::nullopt;
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && starts_with_ignoring_case(host, "localhost"))) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

LongBody list_apps(AppState& state, const ArgReader&, const ChannelSink&) {
  return [&state] { return list_apps_body(state); };
}

LongBody uninstall_app(AppState& state, const ArgReader& args, const ChannelSink&) {
  std::string id = args.string("id");
  const bool remove_app = args.boolean("removeApp");
  std::vector<std::string> leftovers = args.path_list("leftovers");
  const uint64_t list_id = args.u64("listId");
  return [&state, list_id, id = std::move(id), remove_app, leftovers = std::move(leftovers)] {
    return uninstall_app_body(state, list_id, id, remove_app, leftovers);
  };
}

LongBody pick_folder(AppState& state, const ArgReader&, const ChannelSink&) {
  return [&state] { return pick_folder_body(state); };
}

}  // namespace halvex::commands
