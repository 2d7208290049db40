/*
 * Routes a call by name through two fixed tables. Short commands run on the calling thread and
 * have answered before invoke_handler returns. Long commands first decode their arguments into a
 * body on the calling thread, then run that body on the state's blocking pool and answer from the
 * worker. Both paths turn a CommandResult into an Answer through to_answer. An ArgRejected thrown
 * while reading arguments becomes a failed answer carrying its text.
 */
#include "app/commands/dispatcher.h"

#include <fmt/format.h>

#include "app/commands/commands.h"

namespace halvex::commands {

namespace {

struct ShortEntry {
  std::string_view name;
  ShortCommand run;
};
struct LongEntry {
  std::string_view name;
  LongDecoder decode;
};

// Searched by exact name before kLongCommands, so a name listed in both tables would always run as
// a short command.
constexpr ShortEntry kShortCommands[] = {
    {"app_info", app_info},           {"get_summary", get_summary},
    {"get_children", get_children},   {"get_node", get_node},
    {"get_ancestors", get_ancestors}, {"reveal", reveal},
    {"list_scans", list_scans},       {"compare_scans", compare_scans},
    {"delete_scan_record", delete_scan_record}, {"cancel_job", cancel_job},
};

constexpr LongEntry kLongCommands[] = {
    {"pick_folder", pick_folder}, {"start_scan", start_scan},     {"set_mark", set_mark},
    {"list_files", list_files},   {"delete_safe", delete_safe},   {"delete_file", delete_file},
    {"find_dupes", find_dupes},   {"delete_dupes", delete_dupes}, {"list_apps", list_apps},
    {"uninstall_app", uninstall_app},
};

// A success carries the value's text with ok true; a failure carries the error text with ok false.
Answer to_answer(CommandResult result) {
  if (result) return {true, std::move(result.value())};
  return {false, std::move(result.error())};
}

}  // namespace

void run_long_command(AppState& state, LongBody body, Reply reply) {
  run_blocking(state.pool, std::move(body),
               [reply = std::move(reply)](CommandResult result) { reply(to_answer(std::move(result))); });
}

void invoke_handler(AppState& state, std::string name, std::string args_json, Reply reply, ChannelSink sink) {
  const CallArgs args = parse_args(args_json);
  const ArgReader reader(name, args);
  for (const auto& command : kShortCommands) {
    if (command.name != name) continue;
    // An optional, so the result can be set in whichever branch runs without needing a default
    // value first.
    std::optional<CommandResult> result;
    try {
      result.emplace(command.run(state, reader));
    } catch (const ArgRejected& rejected) {
      // Only ArgRejected is turned into an answer here; any other exception leaves this function
      // without a reply.
      result.emplace(err(rejected.text));
    }
    reply(to_answer(std::move(*result)));
    return;
  }
  for (const auto& command : kLongCommands) {
    if (command.name != name) continue;
    LongBody body;
    try {
      // Decoding happens on the calling thread, so a rejected argument is answered at once and
      // nothing reaches the pool.
      body = command.decode(state, reader, sink);
    } catch (const ArgRejected& rejected) {
      reply({false, rejected.text});
      return;
    }
    run_long_command(state, std::move(body), std::move(reply));
    return;
  }
  reply({false, fmt::format("Command {} not found", name)});
}

}  // namespace halvex::commands
