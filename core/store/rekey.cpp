#include "core/store/rekey.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/path_key.h"
#include "core/store/mark_row.h"

namespace halvex {
namespace {

// One row of marks or scans: its row id, its key as stored (none unless the cell is text)
// and the key made from its stored path's exact bytes. A row that cannot be read as a mark,
// or a scan whose root is not text, wants no key: it has none of its own, and no reader
// trusts the one it holds.
struct KeyedRow {
  int64_t rowid = 0;
  std::optional<std::string> stored;
  std::optional<std::string> wanted;

  bool stale() const { return wanted && stored != wanted; }
};

// The key a row wants, from a row of (rowid, key, path[, rating]).
using WantedKey = std::optional<std::string> (*)(const sql::Statement& row);

std::optional<std::string> mark_key(const sql::Statement& row) {
  auto mark = read_mark_row(row, 2);
  if (!mark) return std::nullopt;
  return path_key(mark->path);
}

std::optional<std::string> scan_key(const sql::Statement& row) {
  if (row.column_type(2) != SQLITE_TEXT) return std::nullopt;
  return path_key(*row.bytes_column(2));
}

Result<std::vector<KeyedRow>, StoreError> read_rows(sqlite3* db, std::string_view select, WantedKey wanted_key) {
  auto statement = sql::Statement::prepare(db, select);
  if (!statement) return err(statement.error());
  std::vector<KeyedRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return err(row.error());
    if (!*row) return rows;
    auto rowid = statement->int_column(0);
    if (!rowid) return err(rowid.error());
    // Only text keys are keys: a key stored as a blob is made again.
    KeyedRow keyed{*rowid, std::nullopt, wanted_key(*statement)};
    if (statement->column_type(1) == SQLITE_TEXT) keyed.stored = statement->bytes_column(1);
    rows.push_back(std::move(keyed));
  }
}

bool any_stale(const std::vector<KeyedRow>& rows) {
  for (const KeyedRow& row : rows)
    if (row.stale()) return true;
  return false;
}

Result<Unit, StoreError> run(sqlite3* db, std::string_view sql, int64_t rowid,
                             const std::optional<std::string>& key = std::nullopt) {
  auto statement = sql::Statement::prepare(db, sql);
  if (!statement) return err(statement.error());
  if (key) {
    if (auto bound = statement->bind(1, std::string_view(*key)); !bound) return err(bound.error());
  }
  if (auto bound = statement->bind(2, rowid); !bound) return err(bound.error());
  return statement->execute();
}

// Marks are unique by key. Re-keying row by row could replace a row whose own old key is
// another row's new key before it has moved on, so every stale row first lets go of its key.
// Marks that truly meet on one key keep the newest: the highest row id, since setting a mark
// replaces its row. A row that is no mark never competes: no reader takes it for one, so it
// must not remove a mark that is read. It only lets go of a key that a mark needs (its key
// becomes NULL).
Result<Unit, StoreError> rekey_marks(sqlite3* db, const std::vector<KeyedRow>& rows) {
  std::unordered_map<std::string, int64_t> newest;  // wanted key -> winning rowid
  for (const KeyedRow& row : rows) {
    if (!row.wanted) continue;
    auto [winner, added] = newest.emplace(*row.wanted, row.rowid);
    if (!added) winner->second = std::max(winner->second, row.rowid);
  }
  std::vector<const KeyedRow*> moving;
  for (const KeyedRow& row : rows) {
    const bool loses = row.wanted && newest.at(*row.wanted) != row.rowid;
    const bool in_the_way = !row.wanted && row.stored && newest.contains(*row.stored);
    if (loses) {
      if (auto done = run(db, "DELETE FROM marks WHERE rowid = ?2", row.rowid); !done) return done;
    } else if (row.stale() || in_the_way) {
      if (auto done = run(db, "UPDATE marks SET key = NULL WHERE rowid = ?2", row.rowid); !done) return done;
      if (row.wanted) moving.push_back(&row);
    }
  }
  for (const KeyedRow* row : moving) {
    if (auto done = run(db, "UPDATE marks SET key = ?1 WHERE rowid = ?2", row->rowid, row->wanted); !done)
      return done;
  }
  return Unit{};
}

Result<Unit, StoreError> rekey_scans(sqlite3* db, const std::vector<KeyedRow>& rows) {
  for (const KeyedRow& row : rows) {
    if (!row.stale()) continue;
    if (auto done = run(db, "UPDATE scans SET root_key = ?1 WHERE id = ?2", row.rowid, row.wanted); !done)
      return done;
  }
  return Unit{};
}

constexpr std::string_view kMarkRows = "SELECT rowid, key, path, rating FROM marks";
constexpr std::string_view kScanRows = "SELECT id, root_key, root FROM scans";

}  // namespace

Result<Unit, StoreError> rekey_held_rows(sqlite3* db) {
  auto marks = read_rows(db, kMarkRows, mark_key);
  if (!marks) return err(marks.error());
  auto scans = read_rows(db, kScanRows, scan_key);
  if (!scans) return err(scans.error());
  if (auto done = rekey_marks(db, *marks); !done) return done;
  return rekey_scans(db, *scans);
}

Result<Unit, StoreError> rekey_rows(sqlite3* db) {
  // Reading needs no lock; the write lock is taken only when something is stale, and the
  // rows are read again under it, since another process may have written meanwhile.
  {
    auto marks = read_rows(db, kMarkRows, mark_key);
    if (!marks) return err(marks.error());
    auto scans = read_rows(db, kScanRows, scan_key);
    if (!scans) return err(scans.error());
    if (!any_stale(*marks) && !any_stale(*scans)) return Unit{};
  }
  if (sqlite3_db_readonly(db, "main") == 1) return err(StoreError{sqlite3_errstr(SQLITE_READONLY)});

  auto transaction = sql::Transaction::begin_immediate(db);
  if (!transaction) return err(transaction.error());
  if (auto done = rekey_held_rows(db); !done) return done;
  return transaction->commit();
}

}  // namespace halvex
