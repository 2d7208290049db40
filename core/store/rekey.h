#pragma once
// Making the stored keys of marks and scanned folders again from their stored path text.
#include <sqlite3.h>

#include "core/result.h"
#include "core/store/sqlite.h"

namespace halvex {

// Files written by earlier versions keyed marks and scanned folders case-insensitively,
// with "\\" read as a separator, so one key could stand for several folders. Their keys are
// made again from the exact bytes of the stored path text, in one transaction that holds the
// write lock. A row that cannot be read as a mark, or a scan whose root is not text, keeps
// its key (a row that is no mark lets go of one that a mark needs). Rows written since hold
// the key of their own path, so this then only reads. Fails, changing nothing, when the file
// is read-only or the lock cannot be had.
Result<Unit, StoreError> rekey_rows(sqlite3* db);
// The same, inside a transaction that already holds the write lock (it reads every row).
Result<Unit, StoreError> rekey_held_rows(sqlite3* db);

}  // namespace halvex
