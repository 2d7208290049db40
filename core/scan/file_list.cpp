#include "core/scan/file_list.h"

#include <algorithm>

#include "core/platform/fs.h"
#include "core/platform/no_links.h"
#include "core/text.h"
#include "core/types.h"

namespace halvex {

Result<std::vector<FileEntry>, platform::OsError> list_folder_files(const std::string& folder) {
  // Opened name by name without following links, so a folder deeper than a path may be
  // long is listed too.
  auto dir = platform::open_dir_without_links(folder, platform::DirAccess::listing);
  if (!dir) return err(dir.error());
  auto reader = platform::DirReader::open(std::move(dir.value()));
  if (!reader) return err(reader.error());

  std::vector<FileEntry> files;
  platform::DirEntry entry;
  while (reader->next(entry)) {
    if (entry.error) {
      // A folder that can be listed but not entered refuses every entry's metadata: that is
      // the folder's own permission problem, not an empty folder.
      if (entry.error->kind() == platform::ErrorKind::permissionDenied) return err(*entry.error);
      continue;
    }
    const bool is_link = entry.meta.kind == platform::EntryKind::link;
    if (entry.meta.kind == platform::EntryKind::folder) continue;
    FileEntry f;
    f.name = lossy_text(entry.name);
    f.bytes = is_link ? 0 : entry.meta.allocated;
    if (entry.meta.modified) f.modified = static_cast<uint64_t>(*entry.meta.modified);
    f.is_link = is_link;
    files.push_back(std::move(f));
  }
  std::stable_sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.name < b.name;
  });
  return files;
}

}  // namespace halvex

