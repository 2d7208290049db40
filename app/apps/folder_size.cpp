#include "app/apps/folder_size.h"

#include <atomic>

#include "core/platform/volume_walk.h"

namespace halvex::apps {

uint64_t folder_size(const std::string& path) {
  const std::string parent = platform::parent_path(path);
  auto parent_fd = platform::open_dir(parent.empty() ? "." : parent);
  if (!parent_fd) return 0;
  auto fd = platform::open_dir_at(*parent_fd, platform::file_name(path));
  return fd ? folder_size(*fd) : 0;
}

uint64_t folder_size(const platform::Fd& folder) {
  std::atomic<uint64_t> total{0};
  platform::visit_files_on_volume(
      folder, [&](const platform::ListedEntry& file) { total.fetch_add(file.allocated, std::memory_order_relaxed); });
  return total.load();
}

}  // namespace halvex::apps
