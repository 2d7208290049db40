#pragma once
// Permission repair of the log SQLite keeps beside the history. SQLite makes the log and its
// index with the history file's permissions, and a connection that may only read leaves them
// behind: after a read-only history is made writable again, an index left read-only would keep
// every write refused. They are given the file's permissions again, by name, never opened.
#include <string>

namespace halvex {

// `path` is the history's path; nothing is changed unless this process may write the file.
void match_log_permissions(const std::string& path);

}  // namespace halvex
