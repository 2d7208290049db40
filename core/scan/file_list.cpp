#include "core/scan/file_list.h"

#include <algorithm>

#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"
#include "core/platform/no_links.h"
#include "core/scan/file_count.h"
#include "core/text.h"
#include "core/types.h"

namespace halvex {

namespace {

// The bytes the scan counts at one name: a file it met with several names counts all of its
// bytes at the first name in the folder charged with the file and none elsewhere, as the scan
// decided (the file may have gained or lost names since); any other file as it counts itself.
class LinkedCharges {
 public:
  explicit LinkedCharges(const std::vector<LinkedName>& linked) : linked_(linked), given_(linked.size()) {}

  uint64_t bytes_at(const platform::ListedEntry& entry, const FileCount& count) {
    if (linked_.empty() || count.link_or_mount) return count.bytes;
    auto it = find_linked(linked_, entry.device, entry.inode);
    if (it == linked_.end()) return count.bytes;
    const size_t i = static_cast<size_t>(it - linked_.begin());
    if (!it->charged || given_[i]) return 0;
    given_[i] = true;
    return count.bytes;
  }

 private:
  const std::vector<LinkedName>& linked_;
  std::vector<bool> given_;
};

}  // namespace

Result<std::vector<FileEntry>, platform::OsError> list_folder_files(const std::string& folder,
                                                                     const std::vector<LinkedName>& linked) {
  // Opened name by name without following links, so a folder deeper than a path may be
  // long is listed too.
  auto dir = platform::open_dir_without_links(folder, platform::DirAccess::listing);
  if (!dir) return err(dir.error());
  auto own = platform::metadata_of(*dir);
  if (!own) return err(own.error());

  LinkedCharges charges(linked);
  std::vector<FileEntry> files;
  platform::FolderListing listing(*dir);
  platform::ListedEntry entry;
  while (listing.next(entry)) {
    if (entry.error) {
      // A folder that can be listed but not entered refuses every entry's metadata: that is
      // the folder's own permission problem, not an empty folder.
      if (entry.error->kind() == platform::ErrorKind::permissionDenied) return err(*entry.error);
      continue;
    }
    if (entry.kind == platform::EntryKind::folder) continue;
    const FileCount count = count_listed_file(entry, own->device);
    FileEntry f;
    f.name = lossy_text(entry.name);
    f.bytes = charges.bytes_at(entry, count);
    std::optional<int64_t> modified = entry.modified;
    if (entry.kind == platform::EntryKind::link) {
      // The listing reads nothing of a link; the page shows the link's own time.
      if (auto meta = platform::metadata_at(*dir, std::string(entry.name), /*follow_links=*/false)) modified = meta->modified;
    }
    if (modified) f.modified = static_cast<uint64_t>(*modified);
    f.link_or_mount = count.link_or_mount;
    files.push_back(std::move(f));
  }
  std::stable_sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.name < b.name;
  });
  return files;
}

}  // namespace halvex
