// find_dupes and delete_dupes: the duplicate search with its kept result, and deleting
// chosen copies out of that result.
#include "app/commands/commands.h"
#include "app/commands/progress_channel.h"
#include "core/dupes/dupe_search.h"
#include "core/rules/rating.h"

namespace halvex::commands {

namespace {

CommandResult find_dupes_body(AppState& state, const std::string& root, uint64_t min_bytes,
                              const SharedChannel& channel) {
  auto flag = std::make_shared<CancelFlag>(false);
  *state.job_cancel.lock() = flag;

  auto marks = load_marks(*state.store.lock());
  if (!marks) return fail(marks.error().text());

  const FolderRater rate_folder = [&state, &marks = *marks](const std::string& folder) {
    return classify_path(state.rules, folder, marks).rating;
  };
  const DupeProgressFn on_progress = [channel](const DupeProgress& progress) { channel->send(to_json(progress)); };
  auto found = search_duplicates(root, min_bytes, rate_folder, *flag, on_progress);
  state.job_cancel.lock()->reset();
  if (!found) return fail(found.error().text());

  DupeResult kept = *found;  // the cache holds its own copy
  *state.dupes.lock() = std::move(kept);
  return answer_json(*found);
}

}  // namespace

LongBody find_dupes(AppState& state, const ArgReader& args, const ChannelSink& sink) {
  std::string root = args.string("root");
  const uint64_t min_bytes = args.u64("minBytes");
  auto channel = std::make_shared<ProgressChannel>(args.channel("onProgress"), sink);
  return [&state, root = std::move(root), min_bytes, channel = std::move(channel)] {
    return find_dupes_body(state, root, min_bytes, channel);
  };
}

}  // namespace halvex::commands
