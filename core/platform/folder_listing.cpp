#include "core/platform/folder_listing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace halvex::platform {

bool FolderListing::refill() {
  for (;;) {
    const ssize_t n = ::getdents64(fd_, buf_.data(), buf_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = last_os_error();
      return false;
    }
    pos_ = 0;
    end_ = static_cast<size_t>(n);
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
    out.error.reset();
    out.size = 0;
    out.device = 0;
    if (e->d_type == DT_LNK) {  // nothing more is needed of a link
      out.kind = EntryKind::link;
      return true;
    }
    struct stat st;
    if (::fstatat(fd_, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      out.error = last_os_error();
      return true;
    }
    if (S_ISLNK(st.st_mode))
      out.kind = EntryKind::link;
    else if (S_ISDIR(st.st_mode))
      out.kind = EntryKind::folder;
    else
      out.kind = EntryKind::file;
    out.size = out.kind == EntryKind::link || st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    out.device = st.st_dev;
    return true;
  }
}

}  // namespace halvex::platform
