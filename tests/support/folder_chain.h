#pragma once
// A chain of folders deeper than a path may be long, made and taken down through descriptors:
// the temporary folder's own cleanup works by path and cannot reach into it.
#include <cstdint>
#include <string>

namespace halvex::test {

class FolderChain {
 public:
  // `depth` folders named `name`, each inside the one before, below the folder `base`.
  FolderChain(const std::string& base, int depth, std::string name);
  // Takes the chain down if the test did not.
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The path of the deepest folder.
  std::string path() const;
  // Writes the file `file` of `size` bytes into the deepest folder.
  void write_bottom(const std::string& file, uint64_t size) const;
  // Removes the chain from the bottom up, with the files in it; false when anything stays.
  bool take_down();

 private:
  std::string base_;
  int depth_;
  std::string name_;
  int bottom_ = -1;  // the deepest folder, open until the chain is taken down
};

}  // namespace halvex::test
