#pragma once
// The user's marks in the history: read for the window (kept between uses while `stat` finds
// the file as it was), read afresh for a delete, and set or cleared.
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "core/store/store.h"
#include "core/types.h"

namespace halvex {

// Every mark, keyed by its stored path's exact bytes (not by the stored key, which an earlier
// version may have folded). A row that cannot be read as a mark (a path that is not text, a
// rating that is not 0, 1 or 2) is skipped and noted; where two rows name one folder, the newer
// one decides.
Result<MarkMap, StoreError> load_marks(Store& store);
// The same marks without a copy of them: what a command reads them with while the window waits.
Result<std::shared_ptr<const MarkMap>, StoreError> load_shared_marks(Store& store);
// The marks a delete rates with: read from the file now at the store's path when it starts,
// never from memory. When they cannot be read, this fails, and the delete deletes nothing.
Result<MarkMap, StoreError> load_marks_for_delete(Store& store);
// Sets the mark of a folder, or clears it when `rating` is empty.
Result<Unit, StoreError> store_set_mark(Store& store, std::string_view path, std::optional<Rating> rating);

}  // namespace halvex
