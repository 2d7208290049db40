#include "core/store/store.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/platform/fs.h"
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


}  // namespace

// Waits for another connection's lock as sqlite3_busy_timeout does, up to `limit_ms`, telling
// `on_wait` each time.
int Store::wait_for_lock(void* lock_wait, int attempts) {
  constexpr int kStepMs = 10;
  auto& wait = *static_cast<LockWait*>(lock_wait);
  if (attempts * kStepMs >= wait.limit_ms) return 0;
  if (wait.on_wait) wait.on_wait();
  sqlite3_sleep(kStepMs);
  return 1;
}

namespace {

// SQLite makes the log and its index with the database file's permissions, and a read-only
// connection leaves them behind: after a read-only history is made writable again, an index
// left read-only would keep every write refused. Ours are given the file's permissions again.
void match_log_permissions(const std::string& path) {
  char real[PATH_MAX];
  if (!::realpath(path.c_str(), real)) return;
  struct stat file {};
  if (::stat(real, &file) != 0 || ::access(real, W_OK) != 0) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string beside = std::string(real) + suffix;
    // Changed through the file opened, never by name: a link swapped in is not followed.
    const platform::Fd log_file(::open(beside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat log {};
    if (!log_file.valid() || ::fstat(log_file.get(), &log) != 0 || !S_ISREG(log.st_mode) ||
        log.st_uid != ::geteuid())
      continue;
    if ((log.st_mode & S_IWUSR) == 0 && (log.st_mode & 07777) != (file.st_mode & 07777))
      ::fchmod(log_file.get(), file.st_mode & 0666);
  }
}

// Opens the file at `path` with WAL and foreign keys on and every table there.
Result<sql::Connection, StoreError> connect(const std::string& path, Store::LockWait* lock_wait,
                                           int flags = kOpenFlags) {
  match_log_permissions(path);
  auto connection = sql::Connection::open(path, flags);
  if (!connection) return err(connection.error());
  sqlite3_busy_handler(connection->handle(), Store::wait_for_lock, lock_wait);
  if (auto done = connection->execute_batch(kPragmas); !done) return err(done.error());
  if (auto done = connection->execute_batch(kSchema); !done) return err(done.error());
  return connection;
}

// SQLite's own name of the file it opened (links resolved): its log is kept beside it.
std::string opened_file(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  return name ? name : "";
}

// When the file at `path` is writable by this process (a read-only history made writable).
bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

const StoreError kChangedWithOursWaiting{std::string(kHistoryChangedWithOursWaiting)};
const StoreError kChangedDuringWrite{std::string(kHistoryChangedDuringWrite)};

}  // namespace

Result<Store, StoreError> open_database(const std::string& path, const std::function<void()>& on_lock_wait) {
  if (!is_valid_utf8(path)) return err(StoreError{"database path is not valid UTF-8: " + lossy_text(path)});
  if (path.find('\0') != std::string::npos) return err(StoreError{"database path holds a NUL character"});

  auto lock_wait = std::make_unique<Store::LockWait>(Store::LockWait{.limit_ms = kBusyTimeoutMs, .on_wait = on_lock_wait});
  auto connection = connect(path, lock_wait.get());
  if (!connection) return err(connection.error());
  Store store(std::move(connection).value(), path, std::move(lock_wait));

  // The history stays usable when its keys cannot be made again now (a read-only file, a
  // lock held past the timeout, a full disk): the transaction leaves the file as it was,
  // readers make each key from its row's path, and the first write tries again.
  auto rekeyed = rekey_rows(store.handle());
  if (!rekeyed) {
    store.note(fmt::format("the marks and saved scans of an earlier version keep their old keys for now ({}); "
                           "each is matched by its stored path, and the keys are rewritten before the history "
                           "next changes",
                           rekeyed.error().text()));
  }
  return store;
}

Store::Store(sql::Connection connection, std::string path, std::unique_ptr<LockWait> lock_wait)
    : connection_(std::move(connection)), path_(std::move(path)), watch_(path_, opened_file(handle())),
      lock_wait_(std::move(lock_wait)) {
  // Frames a crash left in the log are this file's: they go into it now, or stay there to be
  // read with it while another program holds the file. This also takes the first look at it.
  (void)empty_log();
}

Store::~Store() {
  if (!handle()) return;  // moved from
  const FileWatch::Look look = watch_.look();
  if (look == FileWatch::Look::as_left || look == FileWatch::Look::checkpointed) return;
  // The last connection to close checkpoints the log into the file; the file changed behind
  // SQLite's back, so the log is not the file's and must not be written into it.
  sqlite3_db_config(handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (look != FileWatch::Look::changed_with_ours) return;
  // Writes of ours wait there: the next program to open the file would copy them in. When no
  // other connection has the log, it goes, and the file is read whole.
  const std::string database = opened_file(handle());
  cache_ = sql::StatementCache(0);
  data_version_query_.reset();
  connection_.close();
  drop_unused_log(database);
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

std::optional<StoreError> Store::empty_log(int wait_ms) {
  sqlite3* db = handle();
  std::optional<StoreError> failure;
  if (sqlite3_db_readonly(db, "main") == 0) {
    // SQLite is asked, not the size of a file name: the log it writes may be beside a link's
    // target, or no longer have a name at all. Another connection's checkpoint holds the
    // checkpoint lock for a moment, and SQLite does not wait for that lock: ask again until
    // the wait is over. Readers are waited for inside, through the busy timeout.
    lock_wait_->limit_ms = wait_ms;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    int done = SQLITE_OK;
    do {
      done = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
      if (done != SQLITE_BUSY) break;
      sqlite3_sleep(10);
    } while (wait_ms > 0 && std::chrono::steady_clock::now() < deadline);
    lock_wait_->limit_ms = kBusyTimeoutMs;
    if (done != SQLITE_OK) failure = sql::last_error(db);
  }
  // Whatever is still in the log now, ours included, waits there.
  watch_.settle(failure ? watch_.log_end() : std::nullopt);
  return failure;
}

Result<Unit, StoreError> Store::reopen() {
  // The old connection closes first and without a checkpoint, which would write the old log
  // into the changed file. When no other program has the history open, SQLite then builds the
  // log's index anew on the next open, instead of trusting one that still describes the old
  // file (its page count made a larger backup read as damaged).
  cache_ = sql::StatementCache(16);
  data_version_query_.reset();
  keys_made_at_.reset();
  marks_.reset();
  if (handle()) {
    sqlite3_db_config(handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connection_.close();
  }
  // Never made anew: a history moved away is not replaced by an empty one while Halvex runs.
  auto connection = connect(path_, lock_wait_.get(), kOpenFlags & ~SQLITE_OPEN_CREATE);
  if (!connection) return err(connection.error());  // the next command tries again
  connection_ = std::move(connection).value();
  watch_ = FileWatch(path_, opened_file(handle()));
  if (auto failure = empty_log()) {
    note(fmt::format("the history's write-ahead log could not be emptied ({}); what is written stays there "
                     "until a later write empties it",
                     failure->text()));
  }
  return Unit{};
}

Result<Unit, StoreError> Store::follow_file() {
  if (!stamp_file(path_)) return err(StoreError{std::string(kHistoryGone) + lossy_text(path_)});
  if (!handle()) return reopen();  // an earlier try to open it again failed
  // A checkpoint of another program under way can read as a change with ours waiting for a
  // moment: look a few times before saying so.
  constexpr int kLooks = 3;
  for (int i = 0; i < kLooks; ++i) {
    switch (watch_.look()) {
      case FileWatch::Look::as_left:
        // Another try, without waiting: reads run under the lock the folder view needs.
        if (watch_.ours_wait()) (void)empty_log(0);
        if (sqlite3_db_readonly(handle(), "main") == 1 && writable(path_)) return reopen();
        return Unit{};
      case FileWatch::Look::checkpointed:  // opened again all the same: it costs little
      case FileWatch::Look::changed:
        return reopen();
      case FileWatch::Look::changed_with_ours:
        // Renamed over: the frames are the file SQLite holds open, and go into it, not the new one.
        if (watch_.is_another_file()) {
          (void)empty_log();
          if (!watch_.ours_wait()) return reopen();
        }
        break;
    }
    sqlite3_sleep(10);
  }
  return err(kChangedWithOursWaiting);
}

Result<sql::Transaction, StoreError> Store::begin_write() {
  constexpr int kTries = 2;
  for (int i = 0; i < kTries; ++i) {
    keys_made_now_.reset();
    if (auto followed = follow_file(); !followed) return err(followed.error());
    auto transaction = sql::Transaction::begin_immediate(handle());
    if (!transaction) return err(transaction.error());
    // The file may have been changed while the lock was waited for: SQLite would read the
    // rest of this write mixed with what it kept. It is followed again under a new lock.
    if (!file_as_followed()) continue;  // the transaction rolls back as it goes
    auto version = data_version();
    if (!version) return err(version.error());
    if (keys_made_at_ != *version) {
      if (auto done = rekey_held_rows(handle()); !done) return err(done.error());
      keys_made_now_ = *version;
    }
    return transaction;
  }
  return err(kChangedDuringWrite);
}

Result<Unit, StoreError> Store::commit(sql::Transaction& transaction) {
  if (!file_as_followed()) {
    keys_made_now_.reset();
    return err(kChangedDuringWrite);  // the transaction rolls back
  }
  if (auto done = transaction.commit(); !done) return done;
  if (keys_made_now_) keys_made_at_ = std::exchange(keys_made_now_, std::nullopt);
  if (auto failure = empty_log()) {
    note(fmt::format("the history's write-ahead log could not be emptied ({}); what is written stays there "
                     "until a later write empties it",
                     failure->text()));
  }
  return Unit{};
}

std::shared_ptr<const MarkMap> Store::known_marks() {
  if (!marks_) return nullptr;
  auto version = data_version();
  if (!version || *version != marks_->first) return nullptr;
  return marks_->second;
}

MarkMap* Store::known_marks_to_change() {
  if (!known_marks()) return nullptr;
  // Whoever still holds the marks handed out keeps them as they were: they are copied first.
  // Copies are handed out only under the store's lock, so a count of one stays one.
  if (marks_->second.use_count() > 1) marks_->second = std::make_shared<MarkMap>(*marks_->second);
  return marks_->second.get();
}

void Store::know_marks(std::shared_ptr<MarkMap> marks) {
  auto version = data_version();
  if (!version) {
    marks_.reset();
    return;
  }
  marks_.emplace(*version, std::move(marks));
}

}  // namespace halvex
