// start_scan, set_mark and list_files: the long commands that walk, rate and list the
// loaded scan.
#include <chrono>

#include "app/commands/commands.h"
#include "app/commands/progress_channel.h"
#include "core/rules/rating.h"
#include "core/store/marks.h"
#include "core/store/save_scan.h"
#include "core/tree/linked_charges.h"

namespace halvex::commands {

namespace {

constexpr std::chrono::milliseconds kScanProgressInterval{120};

// Holds the scan-control slot for one walk and frees it on every way out.
class ScanSlotClaim {
 public:
  // Empty when another walk holds the slot.
  static std::optional<ScanSlotClaim> claim(AppState& state, std::shared_ptr<ScanControl> control) {
    auto slot = state.scan_control.lock();
    if (*slot) return std::nullopt;
    *slot = std::move(control);
    return ScanSlotClaim(state);
  }
  ScanSlotClaim(ScanSlotClaim&& o) noexcept : state_(std::exchange(o.state_, nullptr)) {}
  ScanSlotClaim& operator=(ScanSlotClaim&&) = delete;
  ~ScanSlotClaim() {
    if (state_) state_->scan_control.lock()->reset();
  }

 private:
  explicit ScanSlotClaim(AppState& state) : state_(&state) {}
  AppState* state_;
};

// Walks `root` while holding the scan-control slot; none when another walk holds it.
std::optional<Result<ScanTree, ScanError>> walk_claimed(AppState& state, const std::string& root,
                                                        const SharedChannel& channel) {
  auto control = std::make_shared<ScanControl>();
  auto claim = ScanSlotClaim::claim(state, control);
  if (!claim) return std::nullopt;
  auto on_progress = [channel](const ScanProgress& progress) { channel->send(to_json(progress)); };
  // A stopped walk's tree is answered at once (it is not saved), and the stop is waited for:
  // the loaded scan goes as the walk ends, and the new tree is built in its memory, which is at
  // hand. Only if nothing holds it now: the answer never waits for another command. A finished
  // walk's tree is saved first, while the loaded scan still answers the queries.
  auto take_loaded = [&state, &control = *control] {
    std::optional<ScanTree> replaced;
    if (!control.cancelled.load()) return replaced;
    if (auto loaded = state.scan.try_write()) (*loaded)->swap(replaced);
    return replaced;
  };
  return run_scan(root, *control, kScanProgressInterval, on_progress, take_loaded);
}

CommandResult start_scan_body(AppState& state, const std::string& root, const SharedChannel& channel) {
  auto walked = walk_claimed(state, root, channel);
  if (!walked) return fail(kScanRunningMessage);
  if (!*walked) return fail(walked->error().text());
  ScanTree& tree = walked->value();

  // A history that cannot be read (moved away, not a database) loses no scan: it shows, rated
  // by the rules alone, and says so; it is not saved.
  auto marks = load_shared_marks(*state.store.lock());
  std::optional<std::string> marks_error;
  if (!marks) marks_error = std::string(kMarksUnreadMessage) + marks.error().text();

  rate_tree(state.rules, tree, marks ? **marks : MarkMap{});
  ScanAnswer answer{.summary = tree_summary(tree, state.reasons), .history_error = marks_error};
  if (marks_error) state.services.log.warn(kCommandsLogTarget, *marks_error);

  // A scan of a folder that could not be listed knows none of its sizes: kept, it would read
  // as an empty folder and as everything being new in the next scan.
  const bool worth_keeping = !tree.cancelled && !tree.nodes[0].scan_issue();
  if (worth_keeping && !marks_error) {
    auto store = state.store.lock();
    auto saved = save_scan(*store, tree, SCAN_HISTORY_KEEP);
    if (!saved) {
      answer.history_error = saved.error().text();
      state.services.log.warn(kCommandsLogTarget, "could not save scan history: " + *answer.history_error);
    }
  }

  std::optional<ScanTree> previous(std::move(tree));
  state.scan.write()->swap(previous);
  previous.reset();  // the old tree is dropped after the write lock is released
  return answer_json(answer);
}

CommandResult set_mark_body(AppState& state, uint32_t id, std::optional<Rating> rating) {
  // The mark is written under the scan's read lock: a delete (which holds the write lock)
  // never sees a mark change under it, and the folder view never waits for the history.
  {
    auto scan = state.scan.read();
    if (!*scan) return fail(kNoScanMessage);
    if (!is_live(**scan, id)) return fail(kNotInScanMessage);
    auto stored = store_set_mark(*state.store.lock(), node_path(**scan, id), rating);
    if (!stored) return fail(stored.error().text());
  }
  ScanSummary summary;
  {
    auto scan = state.scan.write();
    if (!*scan) return fail(kNoScanMessage);  // unloaded meanwhile
    auto marks = load_shared_marks(*state.store.lock());
    if (!marks) return fail(marks.error().text());
    rate_tree(state.rules, **scan, **marks);
    summary = tree_summary(**scan, state.reasons);
  }
  return answer_json(summary);
}

CommandResult list_files_body(AppState& state, uint32_t id) {
  std::string path;
  std::vector<LinkedName> linked;  // so that the list counts as the tree does
  {
    auto scan = state.scan.read();
    if (!*scan) return fail(kNoScanMessage);
    if (!is_live(**scan, id)) return fail(kNotInScanMessage);
    // The scan did not enter it: what is there now belongs to the mounted volume.
    if ((**scan).nodes[id].scan_issue() == ScanIssue::otherVolume) return fail(kOtherVolumeFolderMessage);
    path = node_path(**scan, id);
    linked = linked_names_in(**scan, id);
  }
  auto files = list_folder_files(path, linked);
  if (!files) return fail(files.error().text());
  return answer_json(*files);
}

}  // namespace

LongBody start_scan(AppState& state, const ArgReader& args, const ChannelSink& sink) {
  std::string root = args.path("root");
  auto channel = std::make_shared<ProgressChannel>(args.channel("onProgress"), sink);
  return [&state, root = std::move(root), channel = std::move(channel)] {
    return start_scan_body(state, root, channel);
  };
}

LongBody set_mark(AppState& state, const ArgReader& args, const ChannelSink&) {
  const uint32_t id = args.u32("id");
  const auto word = args.optional_word("rating", kRatingWords);
  std::optional<Rating> rating;
  if (word) rating = static_cast<Rating>(*word);
  return [&state, id, rating] { return set_mark_body(state, id, rating); };
}

LongBody list_files(AppState& state, const ArgReader& args, const ChannelSink&) {
  const uint32_t id = args.u32("id");
  return [&state, id] { return list_files_body(state, id); };
}

}  // namespace halvex::commands
