// Giving a log left read-only the history file's permissions again, through the platform layer.
#include "core/store/log_permissions.h"

#include "core/platform/fs.h"

namespace halvex {

void match_log_permissions(const std::string& path) {
  auto real = platform::canonicalize(path);
  if (!real) return;
  auto file = platform::metadata(*real, /*follow_links=*/true);
  if (!file || !platform::may_write(*real)) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string beside = *real + suffix;
    auto log = platform::metadata(beside, /*follow_links=*/false);
    // Only a file of ours that no one may write: a link swapped in is never followed.
    if (!log || log->kind != platform::EntryKind::file || (log->mode & 0200) != 0) continue;
    if ((log->mode & 07777) != (file->mode & 07777)) (void)platform::set_permissions_no_follow(beside, file->mode & 0666);
  }
}

}  // namespace halvex
