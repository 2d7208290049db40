#pragma once
// The scan history database "halvex.db": saved scans with their larger folders, and the
// user's marks. One connection for the whole run; callers serialise every use of a Store
// (the connection is opened without SQLite's own mutex).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "core/store/file_stamp.h"
#include "core/store/sqlite.h"
#include "core/tree/scan_tree.h"
#include "core/types.h"

namespace halvex {

// Scans kept per scanned folder; the scan command passes it to save_scan.
inline constexpr int64_t SCAN_HISTORY_KEEP = 20;
// Most changes a comparison answers; the compare command passes it to compare_saved_scans.
inline constexpr std::size_t COMPARE_LIMIT = 500;

class Store {
 public:
  // `path` is the file the connection opened.
  Store(sql::Connection connection, std::string path) : connection_(std::move(connection)), path_(std::move(path)) {}

  sqlite3* handle() const { return connection_.handle(); }
  // Borrows the prepared statement for `sql` from the cache (or prepares it); it goes back
  // to the cache, reset, when the borrow ends.
  Result<sql::CachedStatement, StoreError> prepare_cached(const std::string& sql) {
    return cache_.take(connection_.handle(), sql);
  }
  const sql::StatementCache& statement_cache() const { return cache_; }

  // What the store tells its user (a row it skips, keys it cannot rewrite) goes to `log`,
  // the notes made before it was set first. The same note is told once a run.
  void set_log(std::function<void(std::string_view)> log);
  void note(std::string message);

  // Every write runs in the transaction this begins, and writes nothing when it fails.
  // - The file at the store's path must still be the one the connection opened: when another
  //   program moved or replaced it, a write would land in the old file while the history
  //   shown next start is the new one, and the -wal, found by name, would now belong to the
  //   new file and damage it.
  // - The write lock is taken at once, and under it every key is made the one its row's path
  //   makes. Rows may hold other keys: an earlier version's, left when the open could not
  //   rewrite them (a read-only file, another program's lock), or written since by another
  //   program. Readers never trust a stored key; writers match rows by key, and no other
  //   program can write between this rewrite and the write.
  Result<sql::Transaction, StoreError> begin_write();
  // Commits a write of begin_write and then moves it out of the -wal into the file (see
  // empty_log). The write stands even when that cannot be done now.
  Result<Unit, StoreError> commit(sql::Transaction& transaction);
  // Fails when the file at the store's path is no longer the one the connection opened, or
  // when something other than SQLite wrote it since this store last looked (a backup copied
  // over it in place). SQLite keeps pages it read while no connection has committed, so it
  // would mix those with the copied file. Once replaced in place, the file stays so for this
  // store. Commits of other connections (another Halvex marking a folder) are no replacement.
  Result<Unit, StoreError> still_in_place();
  // Every read looks first, so that what it reads is what the next look compares with. A read
  // of a file moved away goes on (the connection reads the file it opened, whole); a read of a
  // file copied over in place fails, since SQLite would mix the copy with pages it kept.
  Result<Unit, StoreError> look_before_reading();
  // Checkpoints the -wal into the file and truncates it, then notes how the file looks. Frames
  // left in the -wal belong to whatever file next takes the path: a backup renamed over it
  // would be read with them. While another connection reads (or the file is read-only) the log
  // cannot be emptied: the error says why, and the next write tries again.
  std::optional<StoreError> empty_log();

 private:
  Result<int64_t, StoreError> data_version();

  // The file as this store last saw it: its stamp, the count of other connections' commits
  // then, and whether the -wal was empty (nothing left that a checkpoint could still write).
  struct LastSeen {
    std::optional<FileStamp> file;
    int64_t data_version = 0;
    bool log_empty = false;
  };

  sql::Connection connection_;  // declared first: closed after every cached statement
  std::string path_;
  LastSeen last_seen_;
  // Asked at every look; kept apart from the cache of the history's own statements.
  std::optional<sql::Statement> data_version_query_;
  bool replaced_in_place_ = false;
  sql::StatementCache cache_{16};
  std::function<void(std::string_view)> log_;
  std::vector<std::string> waiting_notes_;  // made before log_ was set
  std::unordered_set<std::string> told_;
};

// Opens (creating when missing) the database file, switches on WAL and foreign keys and
// creates any missing table, and makes the keys of earlier versions again (when it cannot,
// the store notes it and tries again before its first write). A file that is not a database
// fails and is left untouched. `on_lock_wait` is told each time the open waits for another
// process's lock.
Result<Store, StoreError> open_database(const std::string& path, const std::function<void()>& on_lock_wait = {});

// One saved scan as the interface lists it.
struct ScanRecord {
  int64_t id = 0;
  std::string root;
  int64_t started_at = 0;  // seconds since 1970, when the scan was saved
  uint64_t total_bytes = 0;
  uint64_t total_files = 0;
  uint64_t safe_bytes = 0;
  uint64_t warning_bytes = 0;
  uint64_t critical_bytes = 0;
  bool operator==(const ScanRecord&) const = default;
};

struct StoredScan {
  ScanRecord record;
  // Made from the stored root's exact bytes, as a new scan of that folder would store it;
  // none when the root is not text.
  std::optional<std::string> root_key;
};

enum class ChangeKind : uint8_t { grown = 0, shrunk = 1, newFolder = 2, gone = 3 };

// One folder whose size differs between two saved scans of the same folder.
struct ScanChange {
  std::string rel_path;  // empty for the scanned folder itself
  uint64_t before = 0;
  uint64_t after = 0;
  int64_t delta = 0;  // after - before
  ChangeKind kind = ChangeKind::grown;
  bool operator==(const ScanChange&) const = default;
};

struct ScanComparison {
  ScanRecord older;
  ScanRecord newer;
  std::vector<ScanChange> changes;  // most changed first
};

// rel_path -> total bytes of one saved scan.
using ScanEntries = std::unordered_map<std::string, uint64_t>;

// Saves a finished (rated) scan in one transaction and keeps only the newest `keep` scans
// of its folder. Returns the new scan's id; on failure nothing of the scan remains.
Result<int64_t, StoreError> save_scan(Store& store, const ScanTree& tree, int64_t keep);

// Every saved scan, newest first.
Result<std::vector<ScanRecord>, StoreError> store_list_scans(Store& store);
// Deletes a saved scan and its entries; an unknown id is no error.
Result<Unit, StoreError> store_delete_scan(Store& store, int64_t id);
Result<std::optional<StoredScan>, StoreError> store_get_scan(Store& store, int64_t id);
Result<ScanEntries, StoreError> load_scan_entries(Store& store, int64_t id);
// None when either scan is missing or the two were taken of different folders.
Result<std::optional<ScanComparison>, StoreError> compare_saved_scans(Store& store, int64_t a, int64_t b,
                                                                      std::size_t limit);

// Every mark, keyed by its stored path's exact bytes (not by the stored key, which an
// earlier version may have folded). A row that cannot be read as a mark (a path that is not
// text, a rating that is not 0, 1 or 2) is skipped and noted; where two rows name one
// folder, the newer one decides.
Result<MarkMap, StoreError> load_marks(Store& store);
// The marks a delete rates with: those of the file now at the store's path. When another
// program moved or replaced the file, the connection still reads the old one, whose marks are
// not the user's any more: this fails then, and the delete deletes nothing.
Result<MarkMap, StoreError> load_marks_for_delete(Store& store);
// Sets the mark of a folder, or clears it when `rating` is empty.
Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating);

}  // namespace halvex
