/*
 * Creates a uniquely named temporary folder under the system temp directory and removes it on
 * destruction, first giving the owner full access to every folder inside so read-only fixtures
 * cannot block removal. The free functions build fixtures (filled files, text, folders, symlinks,
 * sparse files, timestamps) and throw runtime_error when a step fails.
 */
#include "support/temp_dir.h"

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex::test {

namespace {
// Restores write and search bits so that a test's read-only fixtures can be removed.
void make_removable(const fs::path& p) {
  std::error_code ec;
  // skip_permission_denied and the error_code overloads keep an unreadable folder from throwing
  // while the destructor runs.
  for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinked folders are skipped so chmod does not follow a link out of the tree; 0700 gives
    // the owner read, write and search.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
}
}  // namespace

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "halvex-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the buffer itself, which is why the writable data() is
  // passed and the string kept afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  ::chmod(path_.c_str(), 0700);
  // The root is opened first, since without search permission on it the walk could not enter.
  make_removable(path_);
  std::error_code ec;
  // Errors are ignored so the destructor never throws.
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, uint64_t size, char fill) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk(64 * 1024, fill);
  while (size > 0) {
    // Writes in 64 KiB pieces; size 100000 gives one write of 65536 bytes, then one of 34464.
    auto n = static_cast<std::streamsize>(std::min<uint64_t>(size, chunk.size()));
    out.write(chunk.data(), n);
    size -= static_cast<uint64_t>(n);
  }
  // Checked once at the end, since a failed stream stays failed through the later writes.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void make_dirs(const std::string& path) { fs::create_directories(path); }

void make_symlink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink failed: " + link);
}

void write_sparse(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // One byte written at offset size-1 sets the length to size and leaves the earlier bytes a hole;
  // size 0 counts as not written and throws.
  const bool written = size > 0 && ::pwrite(fd, "x", 1, static_cast<off_t>(size - 1)) == 1;
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + path);
}

void set_mtime(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  // Access and modified times both get the value with zero nanoseconds; AT_SYMLINK_NOFOLLOW sets a
  // link's own times.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot set the time of " + path);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

uint64_t allocated_bytes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path);
  // st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give 4096.
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

}  // namespace halvex::test
