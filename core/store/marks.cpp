// The user's marks: folder path key -> Rating code (0 safe, 1 warning, 2 critical).
#include "core/path_key.h"
#include "core/store/store.h"
#include "core/text.h"

namespace halvex {
namespace {

const std::string kLoadMarks = "SELECT key, rating FROM marks";
const std::string kClearMark = "DELETE FROM marks WHERE key = ?1";
// Replacing the row gives it a new row id: the newest mark has the highest one.
const std::string kSetMark = "INSERT OR REPLACE INTO marks(key, path, rating) VALUES(?1, ?2, ?3)";

}  // namespace

Result<MarkMap, StoreError> load_marks(Store& store) {
  auto marks = store.prepare_cached(kLoadMarks);
  if (!marks) return err(marks.error());
  MarkMap result;
  while (true) {
    auto row = (*marks)->step();
    if (!row) return err(row.error());
    if (!*row) break;
    // A key an earlier version stored that is not valid text still matches its folder's bytes.
    auto key = (*marks)->bytes_column(0);
    if (!key || (*marks)->column_type(0) != SQLITE_TEXT) continue;
    auto code = (*marks)->unsigned_column(1);
    if (!code) return err(code.error());
    // A code this version does not know (negative ones read as huge) is ignored, not fatal.
    if (*code < 3) result[std::move(*key)] = static_cast<Rating>(*code);
  }
  return result;
}

Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating) {
  // Keys are stored as text: the lossy form of a name that is not valid UTF-8 would be
  // shared by other names, so such a folder is not marked at all.
  if (!is_valid_utf8(path))
    return err(StoreError{"a folder whose path is not valid UTF-8 cannot be marked: " + lossy_text(path)});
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
