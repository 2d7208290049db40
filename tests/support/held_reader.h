#pragma once
// Another program reading the history, as a sqlite3 shell inside `BEGIN; SELECT …` does: a child
// process that holds a read transaction on the file at `db` from when it says 'r' until it hears
// 'g'. It ends with 0, or with 1 when it found marks at the start (it expects none).
#include <string>

#include "support/child_process.h"
#include "support/raw_db.h"

namespace halvex::test {

inline ChildProcess reader_holding_a_read(const std::string& db) {
  return ChildProcess([db](ChildProcess& self) {
    RawDb reader(db);
    reader.exec("BEGIN");
    if (reader.count("SELECT count(*) FROM marks") != 0) return 1;
    self.say('r');
    if (self.hear() != 'g') return 2;
    reader.exec("COMMIT");
    return 0;
  });
}

}  // namespace halvex::test
