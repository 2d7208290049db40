#include "core/platform/folder_listing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace halvex::platform {

Result<Fd, OsError> open_subfolder(const Fd& dir, const char* name) {
  const int fd = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return err(last_os_error());
  return Fd(fd);
}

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
    out.allocated = 0;
    out.links = 1;
    out.inode = 0;
    out.device = 0;
    out.mount_root = false;
    out.modified.reset();
    if (e->d_type == DT_LNK) {  // nothing more is needed of a link
      out.kind = EntryKind::link;
      return true;
    }
    struct statx st;
    if (::statx(fd_, n, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0) {
      out.error = last_os_error();
      return true;
    }
    if (S_ISLNK(st.stx_mode))
      out.kind = EntryKind::link;
    else if (S_ISDIR(st.stx_mode))
      out.kind = EntryKind::folder;
    else
      out.kind = EntryKind::file;
    if (out.kind != EntryKind::link) {
      out.size = st.stx_size;
      out.allocated = st.stx_blocks * 512;
      if (st.stx_mtime.tv_sec >= 0) out.modified = st.stx_mtime.tv_sec;
    }
    out.links = st.stx_nlink;
    out.inode = st.stx_ino;
    out.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    out.mount_root = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
  }
}

}  // namespace halvex::platform
