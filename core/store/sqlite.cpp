/*
 * Wraps SQLite handles in owners whose deleters close or finalise them, and turns each failing
 * SQLite call into a Result that carries the connection's last error message. StatementCache lends
 * prepared statements as CachedStatement objects, which leave the cache's list while borrowed.
 * When a CachedStatement is destroyed, its statement is reset and handed back to the front of the
 * list, and the oldest entries are finalised past capacity. Each CachedStatement holds a raw
 * pointer to its cache, so the cache must outlive every statement it lent. Transaction issues
 * BEGIN and COMMIT, and rolls back in its destructor while a transaction is still open.
 */
#include "core/store/sqlite.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"

namespace halvex::sql {

// The message belongs to the most recent call on `db`, so this must be called before any other
// call on that connection.
StoreError last_error(sqlite3* db) { return StoreError{sqlite3_errmsg(db)}; }

// ---- Connection ----

Result<Connection, StoreError> Connection::open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be closed.
  // Its message explains the failure better than sqlite3_errstr's generic text for the code, which
  // is used only when no handle came back.
  Connection connection(raw);  // closes the handle on every early return
  if (rc != SQLITE_OK) {
    return err(raw ? last_error(raw) : StoreError{sqlite3_errstr(rc)});
  }
  return connection;
}

Result<Unit, StoreError> Connection::execute_batch(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    StoreError error{message ? message : sqlite3_errmsg(db_.get())};
    sqlite3_free(message);
    return err(std::move(error));
  }
  return Unit{};
}

// ---- Statement ----

Result<Statement, StoreError> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // Passing the size means the SQL need not end with a NUL. Only the first statement in the text
  // is compiled.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    return err(last_error(db));
  }
  // SQLite reports success but gives no statement for text that holds only whitespace or comments,
  // such as "" or "-- x".
  if (raw == nullptr) return err(StoreError{"statement holds no SQL"});
  return Statement(raw);
}

StoreError Statement::error() const { return last_error(sqlite3_db_handle(stmt_.get())); }

Result<Unit, StoreError> Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) return err(error());
  return Unit{};
}

Result<Unit, StoreError> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may go away before step runs.
  if (sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK) {
    return err(error());
  }
  return Unit{};
}

Result<bool, StoreError> Statement::step() {
  switch (sqlite3_step(stmt_.get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    // Any other code, such as SQLITE_BUSY or SQLITE_CONSTRAINT, becomes an error carrying the
    // connection's message.
    default: return err(error());
  }
}

Result<Unit, StoreError> Statement::execute() {
  auto row = step();
  if (!row) return err(row.error());
  // For example, a SELECT passed here fails after its first row. The statement stays mid-run until
  // it is reset.
  if (*row) return err(StoreError{"a statement meant to change rows returned a row"});
  return Unit{};
}

void Statement::reset() {
  // sqlite3_reset keeps the bound values, so they are cleared to NULL; otherwise the next run
  // would inherit them.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

namespace {
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    // SQLITE_NULL and any unknown code both fall to this case.
    default: return "null";
  }
}
}  // namespace

bool Statement::stores_utf16(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  // Whenever the encoding cannot be learned, the answer is true. Asking SQLite for text yields
  // UTF-8 whatever the file's encoding.
  if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &raw, nullptr) != SQLITE_OK) return true;  // converting is always right
  std::unique_ptr<sqlite3_stmt, Finalize> pragma(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return true;
  const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  return name == nullptr || std::string_view(name) != "UTF-8";
}

StoreError Statement::wrong_type(int index, const char* expected) const {
  const char* name = sqlite3_column_name(stmt_.get(), index);
  return StoreError{fmt::format("column {} ({}) holds {}, expected {}", index, name ? name : "?",
                                type_name(sqlite3_column_type(stmt_.get(), index)), expected)};
}

Result<int64_t, StoreError> Statement::int_column(int index) const {
  if (sqlite3_column_type(stmt_.get(), index) != SQLITE_INTEGER) return err(wrong_type(index, "integer"));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_.get(), index));
}

Result<uint64_t, StoreError> Statement::unsigned_column(int index) const {
  auto value = int_column(index);
  if (!value) return err(value.error());
  // The same 64 bits are reinterpreted, so a uint64 bound above INT64_MAX (stored as a negative
  // number) reads back unchanged; for example, a stored -1 returns 18446744073709551615.
  return static_cast<uint64_t>(*value);
}

Result<std::string, StoreError> Statement::text_column(int index) const {
  if (sqlite3_column_type(stmt_.get(), index) != SQLITE_TEXT) return err(wrong_type(index, "text"));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  // The length comes from sqlite3_column_bytes rather than a NUL search, so embedded NULs are
  // kept. It is read after sqlite3_column_text, so it counts UTF-8 bytes.
  std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), index)));
  if (!is_valid_utf8(text)) {
    return err(StoreError{fmt::format("column {} ({}) is not valid UTF-8 text", index,
                                      sqlite3_column_name(stmt_.get(), index))});
  }
  return text;
}

std::optional<std::string> Statement::bytes_column(int index) const {
  const int type = sqlite3_column_type(stmt_.get(), index);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return std::nullopt;
  // Text of a file made in UTF-16 is stored so, and its raw bytes would match no path: it is
  // asked for as UTF-8. A UTF-8 file's text is taken as stored (valid or not), without the
  // copy that asking for text makes to end it with a NUL.
  if (!text_is_utf16_) text_is_utf16_ = stores_utf16(sqlite3_db_handle(stmt_.get()));
  // Blobs are never converted; text is converted only in a UTF-16 file.
  const bool convert = type == SQLITE_TEXT && *text_is_utf16_;
  const auto* bytes = convert ? reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index))
                              : static_cast<const char*>(sqlite3_column_blob(stmt_.get(), index));
  // Asked after the conversion above, so the count is that of the UTF-8 bytes.
  return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), index)));
}

// ---- Statement cache ----

CachedStatement::~CachedStatement() {
  // A moved-from object has a null cache_ and gives nothing back.
  if (cache_ && statement_) {
    statement_->reset();
    cache_->give_back(std::move(sql_), std::move(*statement_));
  }
}

Result<CachedStatement, StoreError> StatementCache::take(sqlite3* db, const std::string& sql) {
  // A linear search over at most `capacity` entries.
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == sql; });
  if (found != entries_.end()) {
    // Taken out of the list, so neither eviction nor a second take of the same text can reach it;
    // such a take prepares a fresh statement.
    CachedStatement borrowed(*this, sql, std::move(found->second));
    entries_.erase(found);
    return borrowed;
  }
  auto statement = Statement::prepare(db, sql);
  if (!statement) return err(statement.error());
  return CachedStatement(*this, sql, std::move(statement).value());
}

void StatementCache::give_back(std::string sql, Statement statement) {
  // A second borrow of the same text may have been prepared meanwhile: keep one.
  std::erase_if(entries_, [&](const auto& e) { return e.first == sql; });
  entries_.emplace_front(std::move(sql), std::move(statement));
  while (entries_.size() > capacity_) entries_.pop_back();
}

bool StatementCache::contains(std::string_view sql) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == sql; });
}

// ---- Transaction ----

Result<Transaction, StoreError> Transaction::begin(sqlite3* db) {
  // A deferred transaction takes no lock until its first read or write.
  if (sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) return err(last_error(db));
  return Transaction(db);
}

Result<Transaction, StoreError> Transaction::begin_immediate(sqlite3* db) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return err(last_error(db));
  return Transaction(db);
}

Result<Unit, StoreError> Transaction::commit() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return err(last_error(db_));
  // The handle is cleared only when COMMIT succeeds; after a failed COMMIT the destructor still
  // rolls back.
  db_ = nullptr;
  return Unit{};
}

Transaction::~Transaction() {
  // A nonzero autocommit means no transaction is open, for example after SQLite has already rolled
  // back on an error, so no ROLLBACK is sent.
  if (db_ && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace halvex::sql
