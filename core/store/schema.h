#pragma once
// The tables of the history file, made when missing at start-up (the one time the file may be
// created), with the log kept in WAL mode, which the file itself remembers.
#include <sqlite3.h>

#include "core/result.h"
#include "core/store/sqlite.h"

namespace halvex {

// Switches the file to WAL and creates every missing table and index; on an existing file of
// this schema it changes nothing.
Result<Unit, StoreError> make_schema(sqlite3* db);

}  // namespace halvex
