#include "core/store/store.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>

#include "core/store/rekey.h"
#include "core/text.h"

namespace halvex {
namespace {

// Read-write, create, URI file names, no mutex (the application serialises all use).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;";

// Every statement is "IF NOT EXISTS": on an existing file this changes nothing.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS marks (
    key TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    rating INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scans (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    root TEXT NOT NULL,
    root_key TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    total_bytes INTEGER NOT NULL,
    total_files INTEGER NOT NULL,
    safe_bytes INTEGER NOT NULL,
    warning_bytes INTEGER NOT NULL,
    critical_bytes INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS scans_root ON scans(root_key, started_at);
CREATE TABLE IF NOT EXISTS scan_entries (
    scan_id INTEGER NOT NULL REFERENCES scans(id) ON DELETE CASCADE,
    rel_path TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    PRIMARY KEY (scan_id, rel_path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)";

// Waits for another connection's lock as sqlite3_busy_timeout does, telling `on_wait` each time.
int wait_for_lock(void* on_wait, int attempts) {
  constexpr int kStepMs = 10;
  if (attempts * kStepMs >= kBusyTimeoutMs) return 0;
  if (const auto& tell = *static_cast<const std::function<void()>*>(on_wait)) tell();
  sqlite3_sleep(kStepMs);
  return 1;
}

}  // namespace

Result<Store, StoreError> open_database(const std::string& path, const std::function<void()>& on_lock_wait) {
  if (!is_valid_utf8(path)) return err(StoreError{"database path is not valid UTF-8: " + lossy_text(path)});
  if (path.find('\0') != std::string::npos) return err(StoreError{"database path holds a NUL character"});

  auto connection = sql::Connection::open(path, kOpenFlags);
  if (!connection) return err(connection.error());
  sqlite3* db = connection->handle();
  sqlite3_busy_handler(db, wait_for_lock, const_cast<std::function<void()>*>(&on_lock_wait));

  // On failure the connection closes as it goes out of scope.
  if (auto done = connection->execute_batch(kPragmas); !done) return err(done.error());
  if (auto done = connection->execute_batch(kSchema); !done) return err(done.error());
  // The history stays usable when its keys cannot be made again now (a read-only file, a
  // lock held past the timeout, a full disk): the transaction leaves the file as it was,
  // readers make each key from its row's path, and the first write tries again.
  auto rekeyed = rekey_rows(db);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);  // the hook goes out of scope with this call
  Store store(std::move(connection).value(), path);
  // Frames a crash left in the -wal are this file's: they go into it now, or stay there to be
  // read with it while another program holds the file. This also takes the first look at it.
  (void)store.empty_log();
  if (!rekeyed) {
    store.note(fmt::format("the marks and saved scans of an earlier version keep their old keys for now ({}); "
                           "each is matched by its stored path, and the keys are rewritten before the history "
                           "next changes",
                           rekeyed.error().text()));
  }
  return store;
}

void Store::set_log(std::function<void(std::string_view)> log) {
  log_ = std::move(log);
  if (!log_) return;
  for (const std::string& message : waiting_notes_) log_(message);
  waiting_notes_.clear();
}

void Store::note(std::string message) {
  if (!told_.insert(message).second) return;
  if (log_)
    log_(message);
  else
    waiting_notes_.push_back(std::move(message));
}

Result<int64_t, StoreError> Store::data_version() {
  if (!data_version_query_) {
    auto prepared = sql::Statement::prepare(handle(), "PRAGMA data_version");
    if (!prepared) return err(prepared.error());
    data_version_query_ = std::move(prepared).value();
  }
  sql::Statement& query = *data_version_query_;
  auto row = query.step();
  Result<int64_t, StoreError> version = err(StoreError{"PRAGMA data_version gave no row"});
  if (!row)
    version = err(row.error());
  else if (*row)
    version = query.int_column(0);
  query.reset();  // ends the read it began
  return version;
}

std::optional<StoreError> Store::empty_log() {
  sqlite3* db = handle();
  std::optional<StoreError> failure;
  if (file_size_or_zero(path_ + "-wal") > 0 && sqlite3_db_readonly(db, "main") == 0) {
    // Another connection's checkpoint holds the checkpoint lock for a moment, and SQLite does
    // not wait for that lock: ask again until the busy timeout. Readers are waited for inside.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    int done = SQLITE_OK;
    do {
      done = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      if (done != SQLITE_BUSY) break;
      sqlite3_sleep(10);
    } while (std::chrono::steady_clock::now() < deadline);
    if (done != SQLITE_OK) failure = sql::last_error(db);
  }
  auto version = data_version();
  last_seen_ = LastSeen{.file = stamp_file(path_),
                        .data_version = version ? *version : last_seen_.data_version,
                        .log_empty = file_size_or_zero(path_ + "-wal") == 0};
  return failure;
}

Result<Unit, StoreError> Store::commit(sql::Transaction& transaction) {
  if (auto done = transaction.commit(); !done) return done;
  if (auto failure = empty_log()) {
    note(fmt::format("the history's write-ahead log could not be emptied ({}); what is written stays there "
                     "until a later write empties it",
                     failure->text()));
  }
  return Unit{};
}

Result<Unit, StoreError> Store::still_in_place() {
  const StoreError replaced{"the history file was moved or replaced while Halvex ran; restart Halvex to use it"};
  if (replaced_in_place_) return err(replaced);
  int moved = 0;
  if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
    return err(StoreError{"cannot tell whether the history file is still in its place"});
  if (moved) return err(replaced);

  // A commit of another connection changes the file through SQLite, which then reads afresh
  // what it had kept; its frames are emptied into the file before the next look. So are frames
  // that were waiting at the last look, once the log was emptied meanwhile. Anything else that
  // changed the file since the last look wrote it behind SQLite's back.
  auto version = data_version();
  if (!version) return err(version.error());
  const bool others_committed = *version != last_seen_.data_version;
  const bool waiting_frames_went_in = !last_seen_.log_empty && file_size_or_zero(path_ + "-wal") == 0;
  if (others_committed || waiting_frames_went_in) {
    empty_log();
    return Unit{};
  }
  if (stamp_file(path_) == last_seen_.file) return Unit{};
  replaced_in_place_ = true;
  return err(replaced);
}

Result<Unit, StoreError> Store::look_before_reading() {
  auto looked = still_in_place();
  if (!looked && replaced_in_place_) return looked;
  return Unit{};
}

Result<sql::Transaction, StoreError> Store::begin_write() {
  if (auto in_place = still_in_place(); !in_place) return err(in_place.error());
  auto transaction = sql::Transaction::begin_immediate(handle());
  if (!transaction) return err(transaction.error());
  if (auto done = rekey_held_rows(handle()); !done) return err(done.error());
  return transaction;
}

}  // namespace halvex
