// The read side of the history: listing, reading, deleting and comparing saved scans.
#include "core/store/history.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "core/path_key.h"
#include "core/store/write.h"
#include "core/text.h"

namespace halvex {
namespace {

const std::string kListScans =
    "SELECT id, root, started_at, total_bytes, total_files, safe_bytes, warning_bytes, critical_bytes\n"
    "             FROM scans ORDER BY started_at DESC, id DESC";
const std::string kGetScan =
    "SELECT id, root, started_at, total_bytes, total_files, safe_bytes, warning_bytes, critical_bytes\n"
    "                 FROM scans WHERE id = ?1";
const std::string kDeleteScan = "DELETE FROM scans WHERE id = ?1";
const std::string kScanEntries = "SELECT rel_path, bytes FROM scan_entries WHERE scan_id = ?1";

// The first eight columns of a row, in the order of the scans table (without root_key).
Result<ScanRecord, StoreError> map_scan_row(const sql::Statement& row) {
  ScanRecord record;
  auto id = row.int_column(0);
  if (!id) return err(id.error());
  record.id = *id;
  // A root stored by an earlier version need not be valid text: it is shown lossy.
  record.root = lossy_text(row.bytes_column(1).value_or(""));
  auto started_at = row.int_column(2);
  if (!started_at) return err(started_at.error());
  record.started_at = *started_at;

  uint64_t* const counts[] = {&record.total_bytes, &record.total_files, &record.safe_bytes, &record.warning_bytes,
                              &record.critical_bytes};
  int column = 3;
  for (uint64_t* count : counts) {
    auto value = row.unsigned_column(column++);
    if (!value) return err(value.error());
    *count = *value;
  }
  return record;
}

// A row that cannot be read is left out of the history (shown nowhere, compared with
// nothing) and noted once, rather than failing the history it sits in.
std::optional<ScanRecord> readable_scan_row(Store& store, const sql::Statement& row) {
  auto record = map_scan_row(row);
  if (record) return std::move(record).value();
  const auto id = row.int_column(0);  // the row id: an integer whatever else the row holds
  store.note(fmt::format("a saved scan is ignored (id {}, {}): {}", id ? *id : 0,
                         lossy_text(row.bytes_column(1).value_or("")), record.error().message));
  return std::nullopt;
}

uint64_t magnitude(int64_t delta) {
  const auto bits = static_cast<uint64_t>(delta);
  return delta < 0 ? 0 - bits : bits;
}

// A change that still points into the entry maps: only the kept ones copy their rel_path.
struct PendingChange {
  const std::string* rel_path;
  uint64_t before;
  uint64_t after;
  ChangeKind kind;

  int64_t delta() const { return static_cast<int64_t>(after - before); }  // wraps like signed 64-bit
};

// The changes from `before` to `after`, each folder at most once.
std::vector<PendingChange> diff_entries(const ScanEntries& before, const ScanEntries& after) {
  std::vector<PendingChange> changes;
  for (const auto& [rel_path, old_bytes] : before) {
    auto found = after.find(rel_path);
    if (found == after.end()) {
      changes.push_back({&rel_path, old_bytes, 0, ChangeKind::gone});
    } else if (found->second != old_bytes) {
      const uint64_t new_bytes = found->second;
      const ChangeKind kind = new_bytes < old_bytes ? ChangeKind::shrunk : ChangeKind::grown;
      changes.push_back({&rel_path, old_bytes, new_bytes, kind});
    }
  }
  for (const auto& [rel_path, new_bytes] : after) {
    if (!before.contains(rel_path)) changes.push_back({&rel_path, 0, new_bytes, ChangeKind::newFolder});
  }
  return changes;
}

// The `limit` most changed folders, then by rel_path bytes; rel_paths are unique, so the
// order is total and a partial sort gives what a full stable sort would.
std::vector<ScanChange> most_changed(std::vector<PendingChange> changes, std::size_t limit) {
  auto more_changed = [](const PendingChange& a, const PendingChange& b) {
    const uint64_t ma = magnitude(a.delta()), mb = magnitude(b.delta());
    if (ma != mb) return ma > mb;
    return *a.rel_path < *b.rel_path;
  };
  const auto kept = changes.begin() + static_cast<std::ptrdiff_t>(std::min(limit, changes.size()));
  std::partial_sort(changes.begin(), kept, changes.end(), more_changed);

  std::vector<ScanChange> result;
  result.reserve(static_cast<std::size_t>(kept - changes.begin()));
  for (auto it = changes.begin(); it != kept; ++it)
    result.push_back({lossy_text(*it->rel_path), it->before, it->after, it->delta(), it->kind});
  return result;
}

// The reads below run on one use of the history, which the public calls open.
Result<std::optional<StoredScan>, StoreError> get_scan(HistoryUse& use, int64_t id) {
  auto get = use.prepare(kGetScan);
  if (!get) return err(get.error());
  if (auto bound = (*get)->bind(1, id); !bound) return err(bound.error());
  auto row = (*get)->step();
  if (!row) return err(row.error());
  if (!*row) return std::optional<StoredScan>();

  auto record = readable_scan_row(use.store(), **get);
  if (!record) return std::optional<StoredScan>();
  // The key is made from the stored root, never read: an earlier version's root_key may
  // stand for several folders, and the file may not have let the open rewrite it.
  std::optional<std::string> root_key;
  if ((*get)->column_type(1) == SQLITE_TEXT) root_key = path_key(*(*get)->bytes_column(1));
  return std::optional<StoredScan>(StoredScan{std::move(*record), std::move(root_key)});
}

Result<ScanEntries, StoreError> scan_entries(HistoryUse& use, int64_t id) {
  auto entries = use.prepare(kScanEntries);
  if (!entries) return err(entries.error());
  if (auto bound = (*entries)->bind(1, id); !bound) return err(bound.error());
  ScanEntries result;
  while (true) {
    auto row = (*entries)->step();
    if (!row) return err(row.error());
    if (!*row) break;
    auto rel_path = (*entries)->bytes_column(0);
    if (!rel_path) continue;  // an empty cell names no folder
    auto bytes = (*entries)->unsigned_column(1);
    if (!bytes) return err(bytes.error());
    result.emplace(std::move(*rel_path), *bytes);
  }
  return result;
}

Result<std::optional<ScanComparison>, StoreError> compare_in(HistoryUse& use, int64_t a, int64_t b,
                                                             std::size_t limit) {
  auto scan_a = get_scan(use, a);
  if (!scan_a) return err(scan_a.error());
  auto scan_b = get_scan(use, b);
  if (!scan_b) return err(scan_b.error());
  if (!*scan_a || !*scan_b || !(*scan_a)->root_key || (*scan_a)->root_key != (*scan_b)->root_key)
    return std::optional<ScanComparison>();

  ScanRecord& record_a = (*scan_a)->record;
  ScanRecord& record_b = (*scan_b)->record;
  const bool a_is_older =
      std::tie(record_a.started_at, record_a.id) <= std::tie(record_b.started_at, record_b.id);
  ScanComparison comparison;
  comparison.older = a_is_older ? record_a : record_b;
  comparison.newer = a_is_older ? record_b : record_a;

  auto before = scan_entries(use, comparison.older.id);
  if (!before) return err(before.error());
  auto after = scan_entries(use, comparison.newer.id);
  if (!after) return err(after.error());

  comparison.changes = most_changed(diff_entries(*before, *after), limit);
  return std::optional<ScanComparison>(std::move(comparison));
}

Result<Unit, StoreError> delete_scan_row(HistoryUse& use, int64_t id) {
  auto remove = use.prepare(kDeleteScan);
  if (!remove) return err(remove.error());
  if (auto bound = (*remove)->bind(1, id); !bound) return err(bound.error());
  return (*remove)->execute();
}

}  // namespace

Result<std::vector<ScanRecord>, StoreError> store_list_scans(Store& store) {
  auto use = store.open_use();
  if (!use) return err(use.error());
  auto list = use->prepare(kListScans);
  if (!list) return err(list.error());
  std::vector<ScanRecord> records;
  while (true) {
    auto row = (*list)->step();
    if (!row) return err(row.error());
    if (!*row) break;
    if (auto record = readable_scan_row(store, **list)) records.push_back(std::move(*record));
  }
  return records;
}

Result<Unit, StoreError> store_delete_scan(Store& store, int64_t id) {
  auto write = HistoryWrite::begin(store);
  if (!write) return err(write.error());
  if (auto done = delete_scan_row(write->use(), id); !done) return done;
  return write->commit();
}

Result<std::optional<StoredScan>, StoreError> store_get_scan(Store& store, int64_t id) {
  auto use = store.open_use();
  if (!use) return err(use.error());
  return get_scan(*use, id);
}

Result<ScanEntries, StoreError> load_scan_entries(Store& store, int64_t id) {
  auto use = store.open_use();
  if (!use) return err(use.error());
  return scan_entries(*use, id);
}

Result<std::optional<ScanComparison>, StoreError> compare_saved_scans(Store& store, int64_t a, int64_t b,
                                                                      std::size_t limit) {
  auto use = store.open_use();
  if (!use) return err(use.error());
  // One snapshot for both scans: a save pruning one of them meanwhile is seen whole or not at all.
  auto read = sql::Transaction::begin(use->handle());
  if (!read) return err(read.error());
  return compare_in(*use, a, b, limit);
}

}  // namespace halvex
