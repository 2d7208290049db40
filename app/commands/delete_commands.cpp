// delete_safe and delete_file: deletions from the loaded scan, answered with the report
// and a fresh summary.
#include "app/commands/commands.h"
#include "app/commands/progress_channel.h"
#include "core/delete/tree_delete.h"

namespace halvex::commands {

namespace {

// The rating that decides a deletion is the one at this moment: another running Halvex may have
// marked a folder Critical since this scan was rated (hold_for_delete).
CommandResult delete_safe_body(AppState& state, const std::vector<uint32_t>& ids, const SharedChannel& channel) {
  // Held for the whole body, and its flag is the deletion's cancel signal. delete_file_body claims
  // none.
  const JobCancelClaim job(state);
  DeleteOutcome outcome;
  {
    auto held = hold_for_delete(state);
    if (!held) return fail(held.error());
    if (!*held->scan) return fail(kNoScanMessage);
    ScanTree& tree = **held->scan;
    const DeleteContext context{
        .protected_locations = held->protected_locations,
        .cancel = job.flag(),
        .progress = [channel](DeleteProgress progress) { channel->send(to_json(progress)); },
    };
    outcome.report = delete_safe_folders(tree, ids, context, held->rater);
    outcome.summary = tree_summary(tree, state.reasons);
  }
  return answer_json(outcome);
}

CommandResult delete_file_body(AppState& state, uint32_t id, const std::string& name,
                               const std::optional<std::string>& confirm) {
  DeleteOutcome outcome;
  {
    auto held = hold_for_delete(state);
    if (!held) return fail(held.error());
    if (!*held->scan) return fail(kNoScanMessage);
    ScanTree& tree = **held->scan;
    // The id is checked against the tree before anything is deleted.
    if (!is_live(tree, id)) return fail(kNotInScanMessage);
    auto report = delete_file_in_folder(tree, id, name, confirm, held->protected_locations, held->rater);
    if (!report) return fail(error_text(report.error()));
    outcome.report = std::move(report.value());
    outcome.summary = tree_summary(tree, state.reasons);
  }
  return answer_json(outcome);
}

}  // namespace

LongBody delete_safe(AppState& state, const ArgReader& args, const ChannelSink& sink) {
  std::vector<uint32_t> ids = args.u32_list("ids");
  // Arguments are read in this order, so a bad "ids" is rejected before the channel is looked at.
  auto channel = std::make_shared<ProgressChannel>(args.channel("onProgress"), sink);
  // State is captured by reference, so the AppState must outlive the queued body.
  return [&state, ids = std::move(ids), channel = std::move(channel)] {
    return delete_safe_body(state, ids, channel);
  };
}

LongBody delete_file(AppState& state, const ArgReader& args, const ChannelSink&) {
  const uint32_t id = args.u32("id");
  std::string name = args.path("name");
  // Null or absent both give no confirmation text.
  std::optional<std::string> confirm = args.optional_string("confirm");
  return [&state, id, name = std::move(name), confirm = std::move(confirm)] {
    return delete_file_body(state, id, name, confirm);
  };
}

}  // namespace halvex::commands
