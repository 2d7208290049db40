// The marks kept between uses of the history, checked by `stat` alone.
#include "core/store/marks_cache.h"

namespace halvex {

std::shared_ptr<const MarkMap> MarksCache::marks_at(const HistoryLook& now) const {
  if (!kept_ || kept_->look != now) return nullptr;
  return kept_->marks;
}

void MarksCache::keep(HistoryLook look, std::shared_ptr<MarkMap> marks) {
  kept_.emplace(Kept{std::move(look), std::move(marks)});
}

MarkMap* MarksCache::to_change() {
  if (!kept_) return nullptr;
  // Copies are handed out only under the store's lock, so a count of one stays one.
  if (kept_->marks.use_count() > 1) kept_->marks = std::make_shared<MarkMap>(*kept_->marks);
  return kept_->marks.get();
}

void MarksCache::written(HistoryLook after) {
  if (kept_) kept_->look = std::move(after);
}

}  // namespace halvex
