#include "core/platform/volume_walk.h"

#include <fcntl.h>
#include <string>
#include <vector>

#include <tbb/parallel_for_each.h>

#include "core/platform/beneath.h"
#include "core/platform/volume_rule.h"

namespace halvex::platform {

void visit_files_on_volume(const Fd& root, const FileVisitor& visit) {
  auto meta = metadata_of(root);
  if (!meta) return;
  const uint64_t device = meta->device;
  // Each folder is one work item, named by its path below `root`; subfolders are fed back to
  // the pool instead of recursing.
  std::vector<std::string> start{""};
  tbb::parallel_for_each(start.begin(), start.end(), [&](const std::string& relative, auto& feeder) {
    auto dir = open_beneath(root, relative, O_RDONLY | O_DIRECTORY);
    if (!dir) return;
    FolderListing listing(*dir);
    ListedEntry entry;
    while (listing.next(entry)) {
      if (entry.error) continue;
      switch (stays_on_volume(entry, device)) {
        case OnVolume::enter:
          feeder.add(relative.empty() ? std::string(entry.name) : join_path(relative, entry.name));
          break;
        case OnVolume::count:
          visit(entry);
          break;
        case OnVolume::skip:
          break;
      }
    }
  });
}

}  // namespace halvex::platform
