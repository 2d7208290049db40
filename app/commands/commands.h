#pragma once
// The twenty commands behind the dispatcher. A short command runs on the calling thread
// and answers at once; a long command's decoder reads its arguments on the calling thread
// and gives back the body that the blocking pool runs.
#include <functional>
#include <string>
#include <string_view>

#include "app/commands/app_state.h"
#include "app/commands/args.h"
#include "app/commands/blocking_pool.h"
#include "app/commands/dispatcher.h"
#include "app/commands/records.h"

namespace halvex::commands {

inline constexpr std::string_view kNoScanMessage = "No scan loaded. Run a scan first.";
inline constexpr std::string_view kNotInScanMessage = "That folder is no longer in the scan.";
inline constexpr std::string_view kOtherVolumeFolderMessage = "That folder is another volume, which the scan did not enter.";
inline constexpr std::string_view kScanRunningMessage = "A scan is already running.";
// Begins a scan's `historyError` when the history could not be read at all: the scan still
// shows, rated without the user's marks, and is not saved; the store's error follows.
inline constexpr std::string_view kMarksUnreadMessage =
    "your marks could not be read, so this scan is rated by the built-in rules alone and was not saved: ";
inline constexpr std::string_view kNoDupesMessage = "Run a duplicate scan first.";
inline constexpr std::string_view kDupesChangedMessage = "The duplicate list changed; search again.";
inline constexpr std::string_view kAppNotFoundMessage = "App not found; refresh the list.";
inline constexpr std::string_view kAppsChangedMessage = "The app list changed; refresh the list.";
inline constexpr std::string_view kAppVersion = "0.1.0";
inline constexpr uint32_t kMaxPageItems = 5000;

// Both may throw ArgRejected while reading arguments.
using ShortCommand = CommandResult (*)(AppState& state, const ArgReader& args);
using LongBody = std::function<CommandResult()>;
using LongDecoder = LongBody (*)(AppState& state, const ArgReader& args, const ChannelSink& sink);

CommandResult app_info(AppState& state, const ArgReader& args);
CommandResult get_summary(AppState& state, const ArgReader& args);
CommandResult get_children(AppState& state, const ArgReader& args);
CommandResult get_node(AppState& state, const ArgReader& args);
CommandResult get_ancestors(AppState& state, const ArgReader& args);
CommandResult reveal(AppState& state, const ArgReader& args);
CommandResult list_scans(AppState& state, const ArgReader& args);
CommandResult compare_scans(AppState& state, const ArgReader& args);
CommandResult delete_scan_record(AppState& state, const ArgReader& args);
CommandResult cancel_job(AppState& state, const ArgReader& args);

LongBody start_scan(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody set_mark(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody list_files(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody delete_safe(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody delete_file(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody find_dupes(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody delete_dupes(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody list_apps(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody uninstall_app(AppState& state, const ArgReader& args, const ChannelSink& sink);
LongBody pick_folder(AppState& state, const ArgReader& args, const ChannelSink& sink);

// Runs a long command's body on the state's pool and answers with its outcome.
void run_long_command(AppState& state, LongBody body, Reply reply);

// Shared helpers of the bodies.
template <class Record>
CommandResult answer_json(const Record& record) {
  return to_json(record);
}
inline CommandResult answer_null() { return std::string("null"); }
inline CommandResult fail(std::string_view message) { return err(std::string(message)); }
// The path of a file URL ("file:///a%20b", host empty or "localhost"); none otherwise.
std::optional<std::string> file_url_to_path(std::string_view url);

}  // namespace halvex::commands
