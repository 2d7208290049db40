#include "core/scan/list_folder.h"

#include "core/platform/folder_listing.h"
#include "core/platform/volume_rule.h"
#include "core/scan/file_count.h"

namespace halvex {

using platform::EntryKind;

ScanIssue scan_issue_of(const platform::OsError& e) {
  switch (e.kind()) {
    case platform::ErrorKind::permissionDenied:
      return ScanIssue::permissionDenied;
    case platform::ErrorKind::notFound:
      return ScanIssue::notFound;
    default:
      return ScanIssue::other;
  }
}

uint32_t list_folder(const platform::Fd& dir, uint64_t device, WalkFolder& folder, WalkStore& store,
                     ListScratch& scratch) {
  std::vector<WalkFolder>& children = scratch.children;
  std::vector<SharedFile>& shared = scratch.shared;
  children.clear();
  shared.clear();
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint32_t to_enter = 0;
  bool denied = false;
  {
    platform::FolderListing listing(dir);
    platform::ListedEntry entry;
    while (listing.next(entry)) {
      if (entry.error) {
        // A folder that may be read but not searched gives names without metadata.
        if (entry.error->kind() == platform::ErrorKind::permissionDenied) denied = true;
        continue;
      }
      switch (entry.kind) {
        case EntryKind::folder: {
          WalkFolder& child = children.emplace_back();
          child.name = store.copy_name(entry.name);
          child.name_len = static_cast<uint32_t>(entry.name.size());
          child.parent = &folder;
          child.inode = entry.inode;
          scratch.name_bytes += entry.name.size();
          // Another file system, or a bind mount of this one, is never entered.
          if (platform::stays_on_volume(entry, device) == platform::OnVolume::enter) {
            ++to_enter;
          } else {
            child.issue = static_cast<uint8_t>(ScanIssue::otherVolume);
            // Never entered, so known as the folder under the mount point: what its name
            // leads to once the mount is gone, and what a deletion must never enter.
            child.inode = entry.listed_inode;
          }
          break;
        }
        case EntryKind::file:
        case EntryKind::link: {  // a link is never followed
          ++files;
          const FileCount count = count_listed_file(entry, device);
          bytes += count.bytes;
          if (count.several_names) shared.push_back({entry.device, entry.inode, entry.allocated});
          break;
        }
      }
    }
    if (listing.error())
      folder.issue = static_cast<uint8_t>(scan_issue_of(*listing.error()));
    else if (denied)
      folder.issue = static_cast<uint8_t>(ScanIssue::permissionDenied);
  }
  folder.files = files;
  folder.bytes = bytes;
  folder.children = store.copy(children);
  folder.child_count = static_cast<uint32_t>(children.size());
  scratch.records += children.size();
  folder.shared = store.copy(shared);
  folder.shared_count = static_cast<uint32_t>(shared.size());
  return to_enter;
}

std::string walk_folder_path(const std::string& root, const WalkFolder& folder) {
  std::vector<const WalkFolder*> chain;
  for (const WalkFolder* f = &folder; f->parent; f = f->parent) chain.push_back(f);
  std::string path = root;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    path = platform::join_path(path, std::string_view((*it)->name, (*it)->name_len));
  return path;
}

}  // namespace halvex
