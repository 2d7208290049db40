#pragma once
// What `stat` says of the history file and of its write-ahead log, never opening either: enough
// to tell that something may have changed them since the last look, and which files they are.
#include <cstdint>
#include <optional>
#include <string>

#include "core/types.h"

namespace halvex {

struct HistoryLook {
  // The file at the history's path (links followed); none when nothing is there.
  std::optional<FileIdentity> file;
  uint64_t file_size = 0;
  int64_t file_modified_ns = 0;
  // The log beside it: none when it is missing or empty (a connection opening the file makes an
  // empty one, and closing the last connection removes it), which hold nothing of the history.
  std::optional<FileIdentity> log;
  uint64_t log_size = 0;
  int64_t log_modified_ns = 0;
  bool operator==(const HistoryLook&) const = default;
};

// `path` is the history's path; its log is `path` + "-wal" (SQLite keeps it beside the file a
// link leads to: the link is resolved first).
HistoryLook look_at_history(const std::string& path);

}  // namespace halvex
