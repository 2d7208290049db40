// Looking at the history file and its log by `stat` alone, through the platform layer.
#include "core/store/history_look.h"

#include "core/platform/fs.h"

namespace halvex {

HistoryLook look_at_history(const std::string& path) {
  HistoryLook look;
  auto file = platform::metadata(path, /*follow_links=*/true);
  if (!file) return look;
  look.file = FileIdentity{file->device, file->inode};
  look.file_size = file->size;
  look.file_modified_ns = file->modified_ns;
  // SQLite names the log after the file it opened, links resolved.
  auto real = platform::canonicalize(path);
  auto log = platform::metadata((real ? *real : path) + "-wal", /*follow_links=*/false);
  if (log && log->size > 0) {
    look.log = FileIdentity{log->device, log->inode};
    look.log_size = log->size;
    look.log_modified_ns = log->modified_ns;
  }
  return look;
}

}  // namespace halvex
