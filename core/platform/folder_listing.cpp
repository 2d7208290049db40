/*
 * Reads a folder's entries in raw batches from the borrowed descriptor into a fixed buffer, then
 * hands them out one at a time, with metadata read relative to that same descriptor. refill loads
 * a batch and next walks it, so pos_ and end_ mark what is left of the current batch.
 */
#include "core/platform/folder_listing.h"

#include <cerrno>
#include <dirent.h>

namespace halvex::platform {

bool FolderListing::refill() {
  for (;;) {
    const ssize_t n = ::getdents64(dir_.get(), buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = last_os_error();
      return false;
    }
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    // A read of zero bytes is the end of the folder: false, with error_ left unset.
    return n > 0;
  }
}

bool FolderListing::next(ListedEntry& out) {
  for (;;) {
    if (pos_ >= end_ && !refill()) return false;
    const auto* e = reinterpret_cast<const struct dirent64*>(buf_.data() + pos_);
    pos_ += e->d_reclen;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;

    out.name = n;
    out.listed_inode = e->d_ino;
    out.error.reset();
    if (e->d_type == DT_LNK) {  // nothing more is needed of a link
      static_cast<Metadata&>(out) = Metadata{};
      out.kind = EntryKind::link;
      return true;
    }
    auto meta = metadata_at(dir_, n, /*follow_links=*/false);
    if (!meta) {
      static_cast<Metadata&>(out) = Metadata{};
      out.error = meta.error();
      return true;
    }
    static_cast<Metadata&>(out) = *meta;
    if (out.kind == EntryKind::link) {  // what a link holds is not what it counts
      out.size = 0;
      out.allocated = 0;
      out.modified.reset();
    }
    return true;
  }
}

}  // namespace halvex::platform
