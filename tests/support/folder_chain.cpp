#include "support/folder_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace halvex::test {

namespace {

platform::Fd open_folder_at(int dir, const char* name) {
  return platform::Fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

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
  platform::Fd fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int i = 0; i < depth && fd.valid(); ++i)
    fd = ::mkdirat(fd.get(), name_.c_str(), 0755) == 0 ? open_folder_at(fd.get(), name_.c_str()) : platform::Fd();
  if (!fd.valid()) throw std::runtime_error("cannot make the folder chain below " + base);
  bottom_ = std::move(fd);
}

FolderChain::~FolderChain() { take_down(); }

std::string FolderChain::path_at(int level) const {
  std::string path = base_;
  for (int i = 0; i < level; ++i) path += "/" + name_;
  return path;
}

void FolderChain::write_bottom(const std::string& file, uint64_t size, char fill) const {
  write_at(depth_, file, std::string(size, fill));
}

void FolderChain::write_at(int level, const std::string& file, std::string_view bytes) const {
  // Down from the base one folder at a time: the path may be too long to open.
  platform::Fd dir(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int i = 0; i < level && dir.valid(); ++i) dir = open_folder_at(dir.get(), name_.c_str());
  const platform::Fd out(dir.valid() ? ::openat(dir.get(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                                     : -1);
  if (!out.valid() || ::write(out.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot write " + file + " " + std::to_string(level) + " folders down the chain");
}

bool FolderChain::bottom_has(const std::string& name) const {
  struct stat st {};
  return bottom_.valid() && ::fstatat(bottom_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderChain::take_down() {
  if (!bottom_.valid()) return true;
  bool removed = true;
  platform::Fd fd = std::move(bottom_);
  // A folder deleted by the test still leads up to its parent, so the rest goes too.
  for (int i = 0; i < depth_ && fd.valid(); ++i) {
    removed &= remove_files(fd.get());
    fd = open_folder_at(fd.get(), "..");
    removed &= fd.valid() && ::unlinkat(fd.get(), name_.c_str(), AT_REMOVEDIR) == 0;
  }
  return removed && fd.valid();
}

}  // namespace halvex::test
