#pragma once
// Making the stored keys of marks and scanned folders again from their stored path text.
#include <sqlite3.h>

#include "core/result.h"
#include "core/store/sqlite.h"

namespace halvex {

// Files written by earlier versions keyed marks and scanned folders case-insensitively,
// with "\\" read as a separator, so one key could stand for several folders. Their keys are
// made again from the stored path text, in one transaction that holds the write lock. A row
// whose path is not valid text is left as it is. Rows written since hold the key of their
// own path text, so this then only reads.
Result<Unit, StoreError> rekey_rows(sqlite3* db);

}  // namespace halvex
