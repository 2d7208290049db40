// The user's marks: folder path key -> Rating code (0 safe, 1 warning, 2 critical).
#include "core/path_key.h"
#include "core/store/store.h"
#include "core/text.h"

namespace halvex {
namespace {

const std::string kLoadMarks = "SELECT key, rating FROM marks";
const std::string kClearMark = "DELETE FROM marks WHERE key = ?1";
const std::string kSetMark =
    "INSERT INTO marks(key, path, rating) VALUES(?1, ?2, ?3)\n"
    "                 ON CONFLICT(key) DO UPDATE SET path=excluded.path, rating=excluded.rating";

}  // namespace

Result<MarkMap, StoreError> load_marks(Store& store) {
  auto marks = store.prepare_cached(kLoadMarks);
  if (!marks) return err(marks.error());
  MarkMap result;
  while (true) {
    auto row = (*marks)->step();
    if (!row) return err(row.error());
    if (!*row) break;
    auto key = (*marks)->text_column(0);
    if (!key) return err(key.error());
    auto code = (*marks)->unsigned_column(1);
    if (!code) return err(code.error());
    // A code this version does not know (negative ones read as huge) is ignored, not fatal.
    if (*code < 3) result[std::move(key).value()] = static_cast<Rating>(*code);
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
