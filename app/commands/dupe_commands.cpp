// find_dupes and delete_dupes: the duplicate search with its kept result, and deleting
// chosen copies out of that result.
#include <fmt/format.h>

#include "app/commands/commands.h"
#include "app/commands/progress_channel.h"
#include "core/dupes/delete_duplicates.h"
#include "core/dupes/dupe_search.h"
#include "core/store/marks.h"
#include "core/text.h"

namespace halvex::commands {

namespace {

// A search fails only on its folder: the page shows this text alone, so it names the folder.
std::string search_failure(const std::string& root, const platform::OsError& error) {
  return fmt::format("could not read the folder {}: {}", lossy_text(root), error.text());
}

CommandResult find_dupes_body(AppState& state, const std::string& root, uint64_t min_bytes,
                              const SharedChannel& channel) {
  const JobCancelClaim job(state);

  auto marks = load_marks(*state.store.lock());
  if (!marks) return fail(marks.error().text());

  const DupeProgressFn on_progress = [channel](const DupeProgress& progress) { channel->send(to_json(progress)); };
  const MarksRater rater(state.rules, std::move(marks).value());
  auto found = find_duplicates(root, min_bytes, rater, job.flag(), on_progress);
  if (!found) return fail(search_failure(root, found.error()));

  found->result_id = ++state.last_dupe_result_id;
  DupeResult kept = *found;  // the cache holds its own copy
  *state.dupes.lock() = std::move(kept);
  return answer_json(*found);
}

size_t count_files(const DupeResult& result) {
  size_t n = 0;
  for (const auto& g : result.groups) n += g.files.size();
  return n;
}

// Groups and positions mean something only in the list the page shows: a search that
// finished after it, or a delete that shifted positions, makes the choice stale. A copy's
// folder is rated with the marks as they are now (hold_for_delete): one marked Critical since
// is kept. The scan stays held for writing until the copies deleted are off its tree.
CommandResult delete_dupes_body(AppState& state, const std::vector<DupSelection>& selections, uint64_t result_id) {
  auto held = hold_for_delete(state);
  if (!held) return fail(held.error());
  DupeDeleteOutcome outcome;
  {
    auto cached = state.dupes.lock();
    if (!*cached) return fail(kNoDupesMessage);
    if ((*cached)->result_id != result_id) return fail(kDupesChangedMessage);
    const size_t files_before = count_files(**cached);
    std::vector<NameDeleted> names;
    outcome.report = delete_duplicates(**cached, selections, held->protected_locations, held->rater, &names);
    if (count_files(**cached) != files_before) (*cached)->result_id = ++state.last_dupe_result_id;
    outcome.result = **cached;
    // Copies deleted from the loaded scan's folders leave its totals as a file delete does.
    if (*held->scan) {
      take_off_names_deleted(**held->scan, names);
      outcome.summary = tree_summary(**held->scan, state.reasons);
    }
  }
  return answer_json(outcome);
}

}  // namespace

LongBody find_dupes(AppState& state, const ArgReader& args, const ChannelSink& sink) {
  std::string root = args.path("root");
  const uint64_t min_bytes = args.u64("minBytes");
  auto channel = std::make_shared<ProgressChannel>(args.channel("onProgress"), sink);
  return [&state, root = std::move(root), min_bytes, channel = std::move(channel)] {
    return find_dupes_body(state, root, min_bytes, channel);
  };
}

LongBody delete_dupes(AppState& state, const ArgReader& args, const ChannelSink&) {
  std::vector<DupSelection> selections = args.selections("selections");
  const uint64_t result_id = args.u64("resultId");
  return [&state, selections = std::move(selections), result_id] {
    return delete_dupes_body(state, selections, result_id);
  };
}

}  // namespace halvex::commands
