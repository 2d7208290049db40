// The user's marks: folder path key -> Rating code (0 safe, 1 warning, 2 critical).
#include "core/store/marks.h"

#include <fmt/format.h>

#include "core/path_key.h"
#include "core/store/mark_row.h"
#include "core/store/write.h"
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

namespace {

// Every mark of the file the use opened.
Result<MarkMap, StoreError> read_marks(Store& store) {
  auto use = store.open_use();
  if (!use) return err(use.error());
  auto marks = use->prepare(kLoadMarks);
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

// Sets or clears the row of `key`; its statement is done with before the write commits.
Result<Unit, StoreError> write_mark(HistoryUse& use, const std::string& key, std::string_view path,
                                    std::optional<Rating> rating) {
  if (!rating) {
    auto clear = use.prepare(kClearMark);
    if (!clear) return err(clear.error());
    if (auto bound = (*clear)->bind(1, key); !bound) return err(bound.error());
    return (*clear)->execute();
  }
  auto set = use.prepare(kSetMark);
  if (!set) return err(set.error());
  auto bound = (*set)->bind_all(key, lossy_text(path), static_cast<int64_t>(*rating));
  if (!bound) return err(bound.error());
  return (*set)->execute();
}

}  // namespace

Result<std::shared_ptr<const MarkMap>, StoreError> load_shared_marks(Store& store) {
  // Read again only when the file or its log changed: a mark is set while the window waits,
  // and the history may hold tens of thousands. The look comes first: a change after it makes
  // the next look differ.
  const HistoryLook look = look_at_history(store.path());
  if (auto kept = store.marks_cache().marks_at(look)) return kept;
  auto marks = read_marks(store);
  if (!marks) return err(marks.error());
  auto shared = std::make_shared<MarkMap>(std::move(marks).value());
  store.marks_cache().keep(look, shared);
  return std::shared_ptr<const MarkMap>(std::move(shared));
}

Result<MarkMap, StoreError> load_marks(Store& store) {
  auto marks = load_shared_marks(store);
  if (!marks) return err(marks.error());
  return MarkMap(**marks);
}

Result<MarkMap, StoreError> load_marks_for_delete(Store& store) { return read_marks(store); }

Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating) {
  // Keys are stored as text: the lossy form of a name that is not valid UTF-8 would be
  // shared by other names, so such a folder is not marked at all.
  if (!is_valid_utf8(path))
    return err(StoreError{"a folder whose path is not valid UTF-8 cannot be marked: " + lossy_text(path)});
  // Rows are found by key below: the write first makes every key its path's.
  auto write = HistoryWrite::begin(store);
  if (!write) return err(write.error());
  const std::string key = path_key(path);
  if (auto done = write_mark(write->use(), key, path, rating); !done) return done;
  MarkMap* known = write->marks_to_change();
  if (auto done = write->commit(); !done) return done;
  if (known) {
    if (rating)
      (*known)[key] = *rating;
    else
      known->erase(key);
  }
  return Unit{};
}

}  // namespace halvex
