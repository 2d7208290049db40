#pragma once
// Files written line by line at their end (the log), and creating folder chains.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/fs.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// Creates a folder and every missing parent. A folder already there is no error.
Result<Unit, OsError> create_dir_all(const std::string& path);

// A file opened for appending (created when missing) that knows its length.
class AppendFile {
 public:
  static Result<AppendFile, OsError> open(const std::string& path);

  const std::string& path() const { return path_; }
  // The length at opening plus every byte written since.
  uint64_t size() const { return size_; }
  // Writes all of `bytes` with one system call where the kernel allows.
  Result<Unit, OsError> write(std::string_view bytes);
  // Closes, deletes and re-creates the file empty.
  Result<Unit, OsError> start_anew();

 private:
  AppendFile(std::string path, Fd fd, uint64_t size) : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}
  std::string path_;
  Fd fd_;
  uint64_t size_ = 0;
};

}  // namespace halvex::platform
