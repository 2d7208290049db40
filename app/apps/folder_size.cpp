/*
 * Measures a subtree through platform::visit_files_on_volume, summing allocated bytes and
 * recording the inodes the walk reports as left out, each as an identity on the folder's own
 * device.
 */
#include "app/apps/folder_size.h"

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include "core/platform/volume_walk.h"

namespace halvex::apps {

uint64_t folder_size(const std::string& path) {
  const std::string parent = platform::parent_path(path);
  // A bare name has an empty parent, so it is opened from the current folder.
  auto parent_fd = platform::open_dir(parent.empty() ? "." : parent);
  if (!parent_fd) return 0;
  auto fd = platform::open_dir_at(*parent_fd, platform::file_name(path));
  return fd ? folder_size(*fd) : 0;
}

uint64_t folder_size(const platform::Fd& folder) { return measure_folder(folder).bytes; }

FolderMeasure measure_folder(const platform::Fd& folder) {
  FolderMeasure out;
  auto own = platform::metadata_of(folder);
  // When the folder's own metadata cannot be read, the result is zero bytes and nothing left out.
  if (!own) return out;
  std::mutex left_out_mutex;
  std::atomic<uint64_t> total{0};
  // A file with several names counts once, at the first of its names reached, as in the scan.
  std::mutex linked_mutex;
  std::set<std::pair<uint64_t, uint64_t>> linked_seen;
  platform::visit_files_on_volume(folder, [&](const platform::ListedEntry& file) {
    // Only files with more than one name go through the locked set; the first (device, inode) pair
    // counts and later names of that file add nothing.
    if (file.links > 1) {
      std::lock_guard lock(linked_mutex);
      if (!linked_seen.emplace(file.device, file.inode).second) return;
    }
    total.fetch_add(file.allocated, std::memory_order_relaxed);
  }, [&](uint64_t inode) {
    std::lock_guard lock(left_out_mutex);
    out.left_out.push_back({own->device, inode});
  });
  out.bytes = total.load();
  return out;
}

}  // namespace halvex::apps
