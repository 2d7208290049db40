#pragma once
// Test helpers: a temporary folder removed with everything in it, and quick file makers.
#include <cstdint>
#include <string>

namespace halvex::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Creates the file (and its missing parent folders) with `size` bytes of `fill`.
void write_file(const std::string& path, uint64_t size, char fill = 'x');
void write_text(const std::string& path, const std::string& text);
// Creates the folder and its missing parents.
void make_dirs(const std::string& path);
void make_symlink(const std::string& target, const std::string& link);
// A file of `size` bytes that holds data only in its last byte.
void write_sparse(const std::string& path, uint64_t size);
// Sets the modified (and accessed) time of `path` itself, a link included, in seconds since 1970.
void set_mtime(const std::string& path, int64_t seconds);

// Whether anything, a dangling link included, stands at `path`.
bool path_exists(const std::string& path);
// What the file system allocated to `path` itself (a link is not followed).
uint64_t allocated_bytes(const std::string& path);

}  // namespace halvex::test
