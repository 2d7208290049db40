#pragma once
// The scan history database "halvex.db": saved scans with their larger folders, and the
// user's marks. One connection for the whole run; callers serialise every use of a Store
// (the connection is opened without SQLite's own mutex).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "core/store/file_watch.h"
#include "core/store/sqlite.h"
#include "core/tree/scan_tree.h"
#include "core/types.h"

namespace halvex {

// Why the history cannot be used after another program changed its file (the page tells these apart).
inline constexpr std::string_view kHistoryChangedWithOursWaiting =
    "the history file was changed by another program while Halvex's last change still waited in its "
    "write-ahead log (another program was reading the history), so Halvex cannot tell what the file holds; "
    "nothing is read from it or written to it until that log is emptied";
inline constexpr std::string_view kHistoryChangedDuringWrite =
    "the history file was changed by another program while this change was being made; nothing of it was "
    "written";
inline constexpr std::string_view kHistoryGone = "the history file is no longer at ";

// Scans kept per scanned folder; the scan command passes it to save_scan.
inline constexpr int64_t SCAN_HISTORY_KEEP = 20;
// Most changes a comparison answers; the compare command passes it to compare_saved_scans.
inline constexpr std::size_t COMPARE_LIMIT = 500;

// How long a write waits for readers before leaving its frames in the log for the next one: a
// mark runs while the window waits for its answer.
inline constexpr int kLogWaitMs = 250;

class Store {
 public:
  // How long the connection waits for another program's lock, and whom it tells.
  struct LockWait {
    int limit_ms = 5000;
    std::function<void()> on_wait;
  };
  // SQLite's busy handler for `lock_wait`.
  static int wait_for_lock(void* lock_wait, int attempts);

  // `path` is the name the history was opened by; `connection` reads the file now at it and
  // waits for locks through `lock_wait`.
  Store(sql::Connection connection, std::string path, std::unique_ptr<LockWait> lock_wait);
  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) = delete;
  // Closing keeps SQLite's checkpoint on close from reaching a file changed behind its back.
  ~Store();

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
  // `on_wait` is told each time the store waits for another program's lock.
  void set_lock_wait(std::function<void()> on_wait) { lock_wait_->on_wait = std::move(on_wait); }

  // Every read and write follows the file first. When another program changed it behind
  // SQLite's back (a backup copied or renamed over it, or only touched) and nothing of ours
  // waits in the log, the file is opened again and read whole: SQLite would otherwise mix it
  // with pages it kept. When writes of ours still wait in the log (another program read the
  // history as they were made), the file cannot be told apart from a mix of them: this fails
  // then, saying why, and looks again next time. A read-only file made writable is opened again
  // for writing.
  Result<Unit, StoreError> follow_file();
  // Whether the connection still reads the file at the path as it was when last followed. It
  // changes nothing; a delete asks it after reading the marks.
  // A checkpoint of another program (which SQLite knows of) is no change here.
  bool file_as_followed() const {
    const auto look = watch_.look();
    return look == FileWatch::Look::as_left || look == FileWatch::Look::checkpointed;
  }

  // Every write runs in the transaction this begins, and writes nothing when it fails. The
  // file is followed again once the write lock is held, and under it every key is made the one
  // its row's path makes, unless no other program committed since the keys were last made.
  Result<sql::Transaction, StoreError> begin_write();
  // Commits a write of begin_write unless the file changed behind SQLite's back meanwhile, and
  // then moves it out of the log into the file (see empty_log). The write stands even when that
  // cannot be done now.
  Result<Unit, StoreError> commit(sql::Transaction& transaction);

  // The marks as last read or written by this store, while no other program committed since.
  std::shared_ptr<const MarkMap> known_marks();
  // The same marks, to be changed by a write of this store (those handed out stay as they were).
  MarkMap* known_marks_to_change();
  void know_marks(std::shared_ptr<MarkMap> marks);
  void forget_marks() { marks_.reset(); }

 private:
  Result<int64_t, StoreError> data_version();
  // Checkpoints the log into the file and truncates it, waiting for readers `wait_ms` at most,
  // and settles the watch. Frames left in the log belong to whatever file next takes the path.
  std::optional<StoreError> empty_log(int wait_ms = kLogWaitMs);
  Result<Unit, StoreError> reopen();


  sql::Connection connection_;  // declared first: closed after every cached statement
  std::string path_;
  FileWatch watch_;
  // Asked at every write; kept apart from the cache of the history's own statements.
  std::optional<sql::Statement> data_version_query_;
  // The data version at which this store last made every key its row's path's.
  std::optional<int64_t> keys_made_at_;
  std::optional<int64_t> keys_made_now_;  // by the write under way, until it commits
  // With the data version they were read at; shared with readers, copied before a change.
  std::optional<std::pair<int64_t, std::shared_ptr<MarkMap>>> marks_;
  std::unique_ptr<LockWait> lock_wait_;  // SQLite's busy handler holds it: it stays put when the store moves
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
// The size from which a saved scan remembers the folder at `rel_path` (as a comparison names
// it): a folder missing from a saved scan was smaller than this then, or not there.
uint64_t smallest_saved_bytes(std::string_view rel_path);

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
// The same marks without a copy of them: what a command reads them with while the window waits.
Result<std::shared_ptr<const MarkMap>, StoreError> load_shared_marks(Store& store);
// The marks a delete rates with: those of the file now at the store's path, read whole. When
// the file changes while they are read, they are read again; when Halvex cannot tell what the
// file holds, this fails, and the delete deletes nothing.
Result<MarkMap, StoreError> load_marks_for_delete(Store& store);
// Sets the mark of a folder, or clears it when `rating` is empty.
Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating);

}  // namespace halvex
