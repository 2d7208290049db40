// The user's marks: folder path key -> Rating code (0 safe, 1 warning, 2 critical).
#include <fmt/format.h>

#include "core/path_key.h"
#include "core/store/mark_row.h"
#include "core/store/store.h"
#include "core/text.h"

namespace halvex {
namespace {

// Oldest first, so that of two marks naming one folder the newer one decides.
const std::string kLoadMarks = "SELECT rowid, path, rating FROM marks ORDER BY rowid";
const std::string kClearMark = "DELETE FROM marks WHERE key = ?1";
// Replacing the row gives it a new row id: the newest mark has the highest one.
const std::string kSetMark = "INSERT OR REPLACE INTO marks(key, path, rating) VALUES(?1, ?2, ?3)";

}  // namespace

Result<MarkRow, NotAMark> read_mark_row(const sql::Statement& row, int path_column) {
  if (row.column_type(path_column) != SQLITE_TEXT) return err(NotAMark{std::nullopt, "its path is not text"});
  std::string path = *row.bytes_column(path_column);
  auto code = row.int_column(path_column + 1);
  if (!code) return err(NotAMark{std::move(path), code.error().message});
  // Negative codes read as huge ones.
  if (static_cast<uint64_t>(*code) >= 3)
    return err(NotAMark{std::move(path), fmt::format("unknown rating code {}", *code)});
  return MarkRow{std::move(path), static_cast<Rating>(*code)};
}

Result<MarkMap, StoreError> load_marks(Store& store) {
  if (auto looked = store.look_before_reading(); !looked) return err(looked.error());
  auto marks = store.prepare_cached(kLoadMarks);
  if (!marks) return err(marks.error());
  MarkMap result;
  while (true) {
    auto row = (*marks)->step();
    if (!row) return err(row.error());
    if (!*row) break;
    const sql::Statement& mark = **marks;
    auto rowid = mark.int_column(0);
    if (!rowid) return err(rowid.error());
    // The key is made from the stored path, never read: an earlier version's key may stand
    // for several folders, and the file may not have let the open rewrite it. A row that is
    // no mark is passed over: it neither sets nor clears the mark of the folder it names.
    auto row_mark = read_mark_row(mark, 1);
    if (!row_mark) {
      const NotAMark& why = row_mark.error();
      store.note(why.path ? fmt::format("a stored mark is ignored (row {}, {}): {}", *rowid, lossy_text(*why.path),
                                        why.reason)
                          : fmt::format("a stored mark is ignored (row {}): {}", *rowid, why.reason));
      continue;
    }
    result[path_key(row_mark->path)] = row_mark->rating;
  }
  return result;
}

Result<MarkMap, StoreError> load_marks_for_delete(Store& store) {
  // Asked before the read, since a file copied over in place would be read mixed with pages
  // SQLite kept, and after it: a file replaced during the read is seen then, and one replaced
  // later was still the user's when its marks were read.
  if (auto in_place = store.still_in_place(); !in_place) return err(in_place.error());
  auto marks = load_marks(store);
  if (!marks) return marks;
  if (auto in_place = store.still_in_place(); !in_place) return err(in_place.error());
  return marks;
}

Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating) {
  // Keys are stored as text: the lossy form of a name that is not valid UTF-8 would be
  // shared by other names, so such a folder is not marked at all.
  if (!is_valid_utf8(path))
    return err(StoreError{"a folder whose path is not valid UTF-8 cannot be marked: " + lossy_text(path)});
  // Rows are found by key below: the write's transaction first makes every key its path's.
  auto transaction = store.begin_write();
  if (!transaction) return err(transaction.error());
  const std::string key = path_key(path);
  if (!rating) {
    auto clear = store.prepare_cached(kClearMark);
    if (!clear) return err(clear.error());
    if (auto bound = (*clear)->bind(1, key); !bound) return err(bound.error());
    if (auto done = (*clear)->execute(); !done) return done;
  } else {
    auto set = store.prepare_cached(kSetMark);
    if (!set) return err(set.error());
    auto bound = (*set)->bind_all(key, lossy_text(path), static_cast<int64_t>(*rating));
    if (!bound) return err(bound.error());
    if (auto done = (*set)->execute(); !done) return done;
  }
  return store.commit(*transaction);
}

}  // namespace halvex
