#include "support/folder_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace halvex::test {

namespace {

// Removes the files of the open folder `dir` (the chain below it is gone by then); false when
// anything stays.
bool remove_files(int dir) {
  DIR* stream = ::fdopendir(::dup(dir));
  if (stream == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(stream)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(stream);
  bool removed = true;
  for (const auto& name : names) removed &= ::unlinkat(dir, name.c_str(), 0) == 0;
  return removed;
}

}  // namespace

FolderChain::FolderChain(const std::string& base, int depth, std::string name)
    : base_(base), depth_(depth), name_(std::move(name)) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    const int next = ::mkdirat(fd, name_.c_str(), 0755) == 0 ? ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(fd);
    fd = next;
  }
  if (fd < 0) throw std::runtime_error("cannot make the folder chain below " + base);
  bottom_ = fd;
}

FolderChain::~FolderChain() { take_down(); }

std::string FolderChain::path() const {
  std::string path = base_;
  for (int i = 0; i < depth_; ++i) path += "/" + name_;
  return path;
}

void FolderChain::write_bottom(const std::string& file, uint64_t size) const {
  const int fd = ::openat(bottom_, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string bytes(size, 'x');
  const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + file + " at the bottom of the folder chain");
}

bool FolderChain::take_down() {
  if (bottom_ < 0) return true;
  bool removed = true;
  int fd = bottom_;
  bottom_ = -1;
  for (int i = 0; i < depth_ && fd >= 0; ++i) {
    removed &= remove_files(fd);
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    removed &= up >= 0 && ::unlinkat(up, name_.c_str(), AT_REMOVEDIR) == 0;
    fd = up;
  }
  if (fd >= 0) ::close(fd);
  return removed && fd >= 0;
}

}  // namespace halvex::test
