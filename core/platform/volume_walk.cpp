#include "core/platform/volume_walk.h"

#include <memory>
#include <string>
#include <vector>

#include <tbb/parallel_for_each.h>

#include "core/platform/volume_rule.h"

namespace halvex::platform {

namespace {

// A folder to visit: its name in the folder it is opened from, which stays open until the
// last of its waiting subfolders is opened.
struct Pending {
  std::shared_ptr<const Fd> parent;
  std::string name;
};

}  // namespace

void visit_files_on_volume(const Fd& root, const FileVisitor& visit, const LeftOutVisitor& left_out) {
  auto meta = metadata_of(root);
  if (!meta) return;
  const uint64_t device = meta->device;
  // Each folder is one work item; subfolders are fed back to the pool instead of recursing.
  // The root is listed through a descriptor of its own, so the caller's stays where it was.
  std::vector<Pending> start{{std::shared_ptr<const Fd>(&root, [](const Fd*) {}), "."}};
  tbb::parallel_for_each(start.begin(), start.end(), [&](Pending& pending, auto& feeder) {
    auto opened = open_dir_at(*pending.parent, pending.name);
    pending.parent.reset();
    if (!opened) return;
    auto dir = std::make_shared<const Fd>(std::move(opened).value());
    FolderListing listing(*dir);
    ListedEntry entry;
    while (listing.next(entry)) {
      if (entry.error) continue;
      switch (stays_on_volume(entry, device)) {
        case OnVolume::enter:
          feeder.add({dir, std::string(entry.name)});
          break;
        case OnVolume::count:
          visit(entry);
          break;
        case OnVolume::skip:
          // Every folder entered is on `device`, so what the listing names lies there too.
          if (left_out && entry.kind != EntryKind::link) left_out(entry.listed_inode);
          break;
      }
    }
  });
}

}  // namespace halvex::platform
