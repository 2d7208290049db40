#include "app/apps/folder_size.h"

#include <atomic>
#include <vector>

#include <fcntl.h>

#include <tbb/parallel_for_each.h>

#include "core/platform/beneath.h"

namespace halvex::apps {

uint64_t folder_size(const std::string& path) {
  const std::string parent = platform::parent_path(path);
  auto parent_fd = platform::open_dir(parent.empty() ? "." : parent);
  if (!parent_fd) return 0;
  auto fd = platform::open_dir_at(*parent_fd, platform::file_name(path));
  return fd ? folder_size(*fd) : 0;
}

uint64_t folder_size(const platform::Fd& folder) {
  auto meta = platform::metadata_of(folder);
  if (!meta) return 0;
  const uint64_t device = meta->device;
  std::atomic<uint64_t> total{0};
  // Each folder is one work item, named by its path below `folder` and opened beneath it
  // without links, so a folder swapped for a link is not entered. Subfolders are fed back to
  // the pool instead of recursing: the depth of the tree never bears on any stack.
  std::vector<std::string> start{""};
  tbb::parallel_for_each(start.begin(), start.end(), [&](const std::string& relative, auto& feeder) {
    auto fd = platform::open_beneath(folder, relative, O_RDONLY | O_DIRECTORY);
    if (!fd) return;
    auto reader = platform::DirReader::open(std::move(fd).value());
    if (!reader) return;
    uint64_t bytes = 0;
    platform::DirEntry e;
    while (reader->next(e)) {
      if (e.error) continue;
      if (e.meta.kind == platform::EntryKind::folder) {
        // What is mounted below is another place's data, even a bind mount of the same device.
        if (e.meta.device == device && !e.meta.mount_root)
          feeder.add(relative.empty() ? std::string(e.name) : platform::join_path(relative, e.name));
      } else if (e.meta.kind == platform::EntryKind::file) {
        bytes += e.meta.allocated;
      }
    }
    total.fetch_add(bytes, std::memory_order_relaxed);
  });
  return total.load();
}

}  // namespace halvex::apps
