#pragma once
// A thin RAII layer over SQLite's C API: connection, prepared statement, a small
// least-recently-used statement cache keyed by SQL text, and a deferred transaction.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"

namespace halvex {

// The store's one error: what SQLite (or this layer) reported.
struct StoreError {
  std::string message;

  std::string text() const { return "database error: " + message; }
  bool operator==(const StoreError&) const = default;
};

namespace sql {

// The error SQLite last reported on `db` (its message text).
StoreError last_error(sqlite3* db);

class Connection {
 public:
  // Opens with the given SQLite open flags; the handle is closed again on failure.
  static Result<Connection, StoreError> open(const std::string& path, int flags);

  sqlite3* handle() const { return db_.get(); }
  // Runs one or more statements that return no rows.
  Result<Unit, StoreError> execute_batch(const char* sql);
  // Closes now (SQLite finishes closing once every statement of it is finalised); the
  // handle is null after.
  void close() { db_.reset(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
 public:
  static Result<Statement, StoreError> prepare(sqlite3* db, std::string_view sql);

  // Parameters are numbered from 1. Unsigned values are stored as the signed integer with
  // the same 64 bits, so they read back unchanged.
  Result<Unit, StoreError> bind(int index, int64_t value);
  Result<Unit, StoreError> bind(int index, uint64_t value) { return bind(index, static_cast<int64_t>(value)); }
  Result<Unit, StoreError> bind(int index, std::string_view text);
  // Binds `values` to the parameters 1, 2, ... in order, stopping at the first failure.
  template <class... Values>
  Result<Unit, StoreError> bind_all(const Values&... values) {
    int index = 0;
    std::optional<StoreError> failure;
    auto bind_next = [&](const auto& value) {
      if (failure) return;
      if (auto done = bind(++index, value); !done) failure = done.error();
    };
    (bind_next(values), ...);
    if (failure) return err(std::move(*failure));
    return Unit{};
  }

  // True when a row is ready, false when the statement has finished.
  Result<bool, StoreError> step();
  // Runs a statement that returns no rows to its end.
  Result<Unit, StoreError> execute();
  // Ready for new bindings and a new run.
  void reset();

  // Columns are numbered from 0; a value of another type fails.
  Result<int64_t, StoreError> int_column(int index) const;
  Result<uint64_t, StoreError> unsigned_column(int index) const;
  // Fails unless the column holds valid UTF-8 text.
  Result<std::string, StoreError> text_column(int index) const;
  int column_type(int index) const { return sqlite3_column_type(stmt_.get(), index); }
  // The bytes of a text cell as UTF-8 (whatever the file's encoding; in a UTF-8 file as stored, valid
  // or not) or of a blob cell as stored; none for NULL or a number.
  std::optional<std::string> bytes_column(int index) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  StoreError error() const;
  StoreError wrong_type(int index, const char* expected) const;
  // Whether the file keeps its text in UTF-16 (SQLite's "PRAGMA encoding").
  static bool stores_utf16(sqlite3* db);

  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  mutable std::optional<bool> text_is_utf16_;  // asked at the first text read
};

class StatementCache;

// A statement borrowed from a StatementCache; reset and handed back when it goes away.
class CachedStatement {
 public:
  CachedStatement(StatementCache& cache, std::string sql, Statement statement)
      : cache_(&cache), sql_(std::move(sql)), statement_(std::move(statement)) {}
  CachedStatement(CachedStatement&& other) noexcept
      : cache_(std::exchange(other.cache_, nullptr)), sql_(std::move(other.sql_)),
        statement_(std::move(other.statement_)) {}
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() { return *statement_; }
  Statement* operator->() { return &*statement_; }

 private:
  StatementCache* cache_;
  std::string sql_;
  std::optional<Statement> statement_;
};

// Up to `capacity` prepared statements keyed by their exact SQL text; the least recently
// used one is finalised first. A borrowed statement is out of the cache while in use, so
// eviction never pulls it from under its user.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

  Result<CachedStatement, StoreError> take(sqlite3* db, const std::string& sql);
  // Stores `statement` as the most recently used one.
  void give_back(std::string sql, Statement statement);

  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  bool contains(std::string_view sql) const;

 private:
  std::size_t capacity_;
  std::list<std::pair<std::string, Statement>> entries_;  // most recently used first
};

// "BEGIN DEFERRED" (or "BEGIN IMMEDIATE") ... "COMMIT"; a transaction left open when this
// goes away is rolled back (an error of the rollback itself is ignored).
class Transaction {
 public:
  static Result<Transaction, StoreError> begin(sqlite3* db);
  // Takes the write lock at once, waiting for it through the busy handler. A deferred
  // transaction that reads first and then writes gets SQLITE_BUSY without waiting when
  // another connection wrote meanwhile.
  static Result<Transaction, StoreError> begin_immediate(sqlite3* db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Result<Unit, StoreError> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;  // null once committed or moved from
};

}  // namespace sql
}  // namespace halvex
