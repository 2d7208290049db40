#pragma once
// A backup of the history file, and the two ways users put one back while Halvex runs: renamed
// over the file (a new file at the path) or copied over it (the same file, its bytes replaced).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/path_key.h"
#include "core/store/store.h"
#include "support/raw_db.h"

namespace halvex::test {

// Lays a history file at `path` holding `marks` (path, rating code), as it is once every
// program that had it open has ended: nothing beside it.
inline void make_history_backup(const std::string& path, const std::vector<std::pair<std::string, int>>& marks) {
  {
    ASSERT_TRUE(open_database(path).ok());
    RawDb raw(path);
    for (const auto& [folder, rating] : marks)
      raw.exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, " + std::to_string(rating) + ")",
               {path_key(folder), folder});
  }
  ASSERT_FALSE(std::ifstream(path + "-wal").good()) << "the last connection to close takes the -wal away";
}

// Writes the bytes of `from` over the file at `to` as cp does: the file keeps its inode, is
// cut to nothing and written again.
inline void copy_in_place(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int fd = ::open(to.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << to;
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The bytes waiting in the -wal beside `db`: none when it was emptied or is not there.
inline std::uintmax_t wal_bytes(const std::string& db) {
  std::ifstream wal(db + "-wal", std::ios::binary | std::ios::ate);
  return wal.good() ? static_cast<std::uintmax_t>(wal.tellg()) : 0;
}

}  // namespace halvex::test
