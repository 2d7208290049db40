// The ten short commands: they read the loaded scan under its read lock, make one store
// call, report fixed facts or set the cancel flags, and answer on the calling thread.
#include <algorithm>

#include "app/apps/reveal.h"
#include "app/commands/commands.h"
#include "core/delete/tree_delete.h"
#include "core/path_key.h"
#include "core/store/history.h"
#include "core/platform/env.h"
#include "core/text.h"

namespace halvex::commands {

CommandResult app_info(AppState& state, const ArgReader&) {
  const auto home = platform::profile_dir();
  return answer_json(AppInfo{
      .version = std::string(kAppVersion),
      .platform = state.platform,
      .home_dir = home ? lossy_text(*home) : std::string(),
      .rules_version = state.rules.version,
      .material = state.material,
      .history_file = lossy_text(state.history_file),
  });
}

CommandResult get_summary(AppState& state, const ArgReader&) {
  std::optional<ScanSummary> summary;
  {
    auto scan = state.scan.read();
    if (*scan) summary = tree_summary(**scan, state.reasons);
  }
  return answer_json(summary);
}

CommandResult get_children(AppState& state, const ArgReader& args) {
  const uint32_t id = args.u32("id");
  const auto key = static_cast<SortKey>(args.word("sort", kSortKeyWords));
  const auto dir = static_cast<SortDir>(args.word("dir", kSortDirWords));
  const uint32_t offset = args.u32("offset");
  const uint32_t limit = std::min(args.u32("limit"), kMaxPageItems);
  std::optional<ChildrenPage> page;
  {
    auto scan = state.scan.read();
    if (!*scan) return fail(kNoScanMessage);
    page = children_page(**scan, id, key, dir, offset, limit, state.reasons);
  }
  if (!page) return fail(kNotInScanMessage);
  return answer_json(*page);
}

CommandResult get_node(AppState& state, const ArgReader& args) {
  const uint32_t id = args.u32("id");
  std::optional<NodeView> view;
  {
    auto scan = state.scan.read();
    if (!*scan) return fail(kNoScanMessage);
    view = node_view(**scan, id, state.reasons);
  }
  if (!view) return fail(kNotInScanMessage);
  return answer_json(*view);
}

CommandResult get_ancestors(AppState& state, const ArgReader& args) {
  const uint32_t id = args.u32("id");
  std::vector<uint32_t> chain;
  {
    auto scan = state.scan.read();
    if (!*scan) return fail(kNoScanMessage);
    const ScanTree& tree = **scan;
    if (!is_live(tree, id)) return fail(kNotInScanMessage);
    for (NodeId node = id; node != kNoNode; node = tree.nodes[node].parent) chain.push_back(node);
  }
  std::reverse(chain.begin(), chain.end());
  return answer_json(chain);
}

CommandResult reveal(AppState& state, const ArgReader& args) {
  const uint32_t id = args.u32("id");
  const auto file = args.optional_path("file");
  std::string path;
  {
    auto scan = state.scan.read();
    if (!*scan) return fail(kNoScanMessage);
    if (!is_live(**scan, id)) return fail(kNotInScanMessage);
    path = node_path(**scan, id);
  }
  // A name that is no entry of the folder ("", ".", "..", one holding "/") would show another
  // place than the file asked for: refused, not quietly taken for the folder.
  if (file && !is_plain_file_name(*file)) return fail(error_text(DeleteFileError::InvalidName));
  if (file) {
    if (!path.ends_with('/')) path += '/';
    path += *file;
  }
  // Not under the scan's lock: asking the desktop to show the folder goes through other
  // processes, and a mark or a delete must not wait for them.
  auto shown = apps::reveal_in_explorer(path, *state.services.launcher);
  if (!shown) return fail(shown.error());
  return answer_null();
}

CommandResult list_scans(AppState& state, const ArgReader&) {
  auto scans = store_list_scans(*state.store.lock());
  if (!scans) return fail(scans.error().text());
  return answer_json(*scans);
}

CommandResult compare_scans(AppState& state, const ArgReader& args) {
  const int64_t a = args.i64("a");
  const int64_t b = args.i64("b");
  auto comparison = compare_saved_scans(*state.store.lock(), a, b, COMPARE_LIMIT);
  if (!comparison) return fail(comparison.error().text());
  return answer_json(*comparison);
}

CommandResult delete_scan_record(AppState& state, const ArgReader& args) {
  const int64_t id = args.i64("id");
  auto deleted = store_delete_scan(*state.store.lock(), id);
  if (!deleted) return fail(deleted.error().text());
  return answer_null();
}

CommandResult cancel_job(AppState& state, const ArgReader&) {
  if (auto control = state.scan_control.lock(); *control) (*control)->cancelled = true;
  if (auto running = state.job_cancel.lock(); !running->empty()) *running->back() = true;
  return answer_null();
}

}  // namespace halvex::commands
