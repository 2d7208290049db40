// The user's marks: folder path key -> Rating code (0 safe, 1 warning, 2 critical).
#include <fmt/format.h>

#include "core/path_key.h"
#include "core/store/store.h"
#include "core/text.h"

namespace halvex {
namespace {

// Oldest first, so that of two rows naming one folder the newer one decides.
const std::string kLoadMarks = "SELECT rowid, path, rating FROM marks ORDER BY rowid";
const std::string kClearMark = "DELETE FROM marks WHERE key = ?1";
// Replacing the row gives it a new row id: the newest mark has the highest one.
const std::string kSetMark = "INSERT OR REPLACE INTO marks(key, path, rating) VALUES(?1, ?2, ?3)";

// The rating of one row, or why it is no mark.
Result<Rating, std::string> row_rating(const sql::Statement& row) {
  auto code = row.int_column(2);
  if (!code) return err(code.error().message);
  // Negative codes read as huge ones.
  if (static_cast<uint64_t>(*code) >= 3) return err(fmt::format("unknown rating code {}", *code));
  return static_cast<Rating>(*code);
}

}  // namespace

Result<MarkMap, StoreError> load_marks(Store& store) {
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
    // for several folders, and the file may not have let the open rewrite it.
    if (mark.column_type(1) != SQLITE_TEXT) {
      store.note(fmt::format("a stored mark is ignored (row {}): its path is not text", *rowid));
      continue;
    }
    const std::string path = *mark.bytes_column(1);
    std::string key = path_key(path);
    auto rating = row_rating(mark);
    if (rating) {
      result[std::move(key)] = *rating;
    } else {
      result.erase(key);
      store.note(fmt::format("a stored mark is ignored (row {}, {}): {}", *rowid, lossy_text(path), rating.error()));
    }
  }
  return result;
}

Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating) {
  // Keys are stored as text: the lossy form of a name that is not valid UTF-8 would be
  // shared by other names, so such a folder is not marked at all.
  if (!is_valid_utf8(path))
    return err(StoreError{"a folder whose path is not valid UTF-8 cannot be marked: " + lossy_text(path)});
  // Rows are found by key below: an earlier version's keys are rewritten first.
  if (auto ready = store.rewrite_stale_keys(); !ready) return ready;
  const std::string key = path_key(path);
  if (!rating) {
    auto clear = store.prepare_cached(kClearMark);
    if (!clear) return err(clear.error());
    if (auto bound = (*clear)->bind(1, key); !bound) return err(bound.error());
    return (*clear)->execute();
  }
  auto set = store.prepare_cached(kSetMark);
  if (!set) return err(set.error());
  auto bound = (*set)->bind_all(key, lossy_text(path), static_cast<int64_t>(*rating));
  if (!bound) return err(bound.error());
  return (*set)->execute();
}

}  // namespace halvex
