#pragma once
// A chain of folders deeper than a path may be long, made and taken down through descriptors:
// the temporary folder's own cleanup works by path and cannot reach into it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/fs.h"

namespace halvex::test {

class FolderChain {
 public:
  // `depth` folders named `name`, each inside the one before, below the existing folder `base`.
  FolderChain(const std::string& base, int depth, std::string name);
  // Takes the chain down if the test did not.
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The path of the deepest folder.
  std::string path() const { return path_at(depth_); }
  // The path of the folder `level` folders down (1 is the first, the depth the deepest).
  std::string path_at(int level) const;
  // Writes the file `file` of `size` bytes `fill` into the deepest folder.
  void write_bottom(const std::string& file, uint64_t size, char fill = 'x') const;
  // Writes the file `file` holding `bytes` into the folder `level` folders down.
  void write_at(int level, const std::string& file, std::string_view bytes) const;
  // Whether the deepest folder as made (wherever it is now) holds an entry `name`.
  bool bottom_has(const std::string& name) const;
  // Removes the chain from the bottom up, with the files in it; false when anything stays.
  bool take_down();

 private:
  std::string base_;
  int depth_;
  std::string name_;
  platform::Fd bottom_;  // the deepest folder, open until the chain is taken down
};

}  // namespace halvex::test
