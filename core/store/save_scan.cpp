// Saving scans: the scans row, the chosen folders breadth first, and pruning a folder's oldest.
#include "core/store/save_scan.h"

#include <chrono>
#include <deque>

#include "core/path_key.h"
#include "core/store/save_time.h"
#include "core/store/write.h"
#include "core/text.h"

namespace halvex {
namespace {

const std::string kInsertScan =
    "INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, warning_bytes, "
    "critical_bytes)\n"
    "             VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
const std::string kInsertEntry = "INSERT OR REPLACE INTO scan_entries(scan_id, rel_path, bytes) VALUES(?1, ?2, ?3)";
// A folder's places are taken only by its scans that a reader can show: a root of text (a
// row without one may still hold an earlier version's folded key, which is no folder's own)
// and integers where the history reads them. Rows another program wrote otherwise are never
// pruned, and never push a readable scan out. The scan just saved (?3) is kept whatever its
// time says, a clock set back included: it takes one of the places.
const std::string kReadableOtherScan =
    "root_key = ?1 AND id <> ?3 AND typeof(root) = 'text' AND typeof(started_at) = 'integer'"
    " AND typeof(total_bytes) = 'integer' AND typeof(total_files) = 'integer' AND typeof(safe_bytes) = 'integer'"
    " AND typeof(warning_bytes) = 'integer' AND typeof(critical_bytes) = 'integer'";
const std::string kPruneOldScans = "DELETE FROM scans WHERE " + kReadableOtherScan + " AND id NOT IN (\n" +
                                   "                SELECT id FROM scans WHERE " + kReadableOtherScan + "\n" +
                                   "                ORDER BY started_at DESC, id DESC LIMIT max(?2 - 1, 0))";

// Which folders a saved scan remembers: every one of 10 MiB or more, and near the top
// (depth 4 or less) every one of 1 MiB or more; never more than kMaxEntries.
constexpr uint64_t kLargeFolderBytes = 10 * 1024 * 1024;
constexpr uint64_t kShallowFolderBytes = 1024 * 1024;
constexpr uint64_t kShallowDepth = 4;
constexpr uint64_t kMaxEntries = 50'000;

bool is_saved(NodeId id, uint64_t depth, uint64_t total_bytes) {
  return id == 0 || total_bytes >= kLargeFolderBytes || (depth <= kShallowDepth && total_bytes >= kShallowFolderBytes);
}

ByRating bytes_by_own_rating(const ScanTree& tree) {
  ByRating sums;
  for (const TreeNode& node : tree.nodes)
    if (!node.removed) sums[node.own_rating] += node.own_bytes;
  return sums;
}

Result<int64_t, StoreError> insert_scan_row(HistoryUse& use, const ScanTree& tree, const std::string& root_key) {
  auto insert = use.prepare(kInsertScan);
  if (!insert) return err(insert.error());
  const TreeNode& root = tree.nodes[0];
  const ByRating sums = bytes_by_own_rating(tree);
  const std::string root_text = lossy_text(tree.root);
  auto bound = (*insert)->bind_all(root_text, root_key,
                        seconds_since_1970(std::chrono::system_clock::now()), root.total_bytes, root.total_files,
                        sums.safe, sums.warning, sums.critical);
  if (!bound) return err(bound.error());
  if (auto done = (*insert)->execute(); !done) return err(done.error());
  return static_cast<int64_t>(sqlite3_last_insert_rowid(use.handle()));
}

// Writes the chosen folders breadth first from the root.
Result<Unit, StoreError> insert_entries(HistoryUse& use, const ScanTree& tree, int64_t scan_id) {
  auto insert = use.prepare(kInsertEntry);
  if (!insert) return err(insert.error());

  struct Pending {
    std::string rel_path;
    NodeId id;
    uint64_t depth;
  };
  std::deque<Pending> queue;
  queue.push_back({std::string(), 0, 0});
  uint64_t rows = 0;
  while (!queue.empty()) {
    Pending folder = std::move(queue.front());
    queue.pop_front();
    const TreeNode& node = tree.nodes[folder.id];
    if (node.removed || !is_saved(folder.id, folder.depth, node.total_bytes)) continue;

    auto bound = (*insert)->bind_all(scan_id, folder.rel_path, node.total_bytes);
    if (!bound) return err(bound.error());
    if (auto done = (*insert)->execute(); !done) return err(done.error());
    (*insert)->reset();
    if (++rows == kMaxEntries) break;

    tree.for_each_child(folder.id, [&](NodeId child) {
      std::string name = lossy_text(tree.name(child));
      queue.push_back({folder.rel_path.empty() ? std::move(name) : folder.rel_path + "/" + name, child,
                       folder.depth + 1});
    });
  }
  return Unit{};
}

Result<Unit, StoreError> prune_old_scans(HistoryUse& use, const std::string& root_key, int64_t keep, int64_t scan_id) {
  auto prune = use.prepare(kPruneOldScans);
  if (!prune) return err(prune.error());
  auto bound = (*prune)->bind_all(root_key, keep, scan_id);
  if (!bound) return err(bound.error());
  return (*prune)->execute();
}

}  // namespace

int64_t seconds_since_1970(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<int64_t>(seconds);
}

Result<int64_t, StoreError> save_scan(Store& store, const ScanTree& tree, int64_t keep) {
  if (tree.nodes.empty()) return err(StoreError{"the scan holds no root folder"});
  // The history is keyed by text: a root that is not valid UTF-8 would share its lossy key
  // with other folders, whose scans it would then prune and be compared with.
  if (!is_valid_utf8(tree.root))
    return err(StoreError{"a folder whose path is not valid UTF-8 is not kept in the history: " + lossy_text(tree.root)});
  // Older scans are pruned by key below: the write first makes every key its path's.
  auto write = HistoryWrite::begin(store);
  if (!write) return err(write.error());
  const std::string root_key = path_key(tree.root);

  // Any early return below rolls the write back: nothing of this scan remains.
  auto scan_id = insert_scan_row(write->use(), tree, root_key);
  if (!scan_id) return err(scan_id.error());
  if (auto done = insert_entries(write->use(), tree, *scan_id); !done) return err(done.error());
  if (auto done = prune_old_scans(write->use(), root_key, keep, *scan_id); !done) return err(done.error());
  if (auto done = write->commit(); !done) return err(done.error());
  return *scan_id;
}

}  // namespace halvex
