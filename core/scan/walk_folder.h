#pragma once
// The walk's own record of one folder: compact and without an allocation of its own. Each
// worker thread keeps the records, names and shared-file lists it makes in a WalkStore
// that lives until the tree is built from them (build_node_arena).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "core/scan/scan_node.h"

namespace halvex {

struct WalkFolder {
  const char* name = "";             // NUL-terminated, in a WalkStore; empty for the root
  const WalkFolder* parent = nullptr;  // null for the root; for the progress report's path
  WalkFolder* children = nullptr;    // subfolders, in listing order
  const SharedFile* shared = nullptr;  // own files with several names, in listing order
  uint32_t name_len = 0;
  uint32_t child_count = 0;
  uint32_t shared_count = 0;
  uint8_t issue = 255;  // a ScanIssue, or 255 for none
  uint64_t bytes = 0;   // size on disk of the folder's own files
  uint64_t files = 0;   // number of own files, links included
  uint64_t inode = 0;   // of the folder as its parent's listing showed it (the root's: as the scan found it)

  std::span<const WalkFolder> child_span() const { return {children, child_count}; }
};

// The memory that the walk's stores fill, cut from large shared mappings (map_large) in
// blocks of a few pages: the records of a whole walk then fill 2 MiB pages, however many
// threads make them. Shared by the walk's threads; nothing is freed before it goes.
class BlockSource {
 public:
  BlockSource() = default;
  BlockSource(const BlockSource&) = delete;
  BlockSource& operator=(const BlockSource&) = delete;
  ~BlockSource();

  // At least `bytes` (a multiple of 16), 16-byte aligned.
  std::byte* take(size_t bytes);

 private:
  struct Mapping {
    void* data;
    size_t bytes;
  };
  static constexpr size_t kMapping = 4 * (size_t{2} << 20);

  std::mutex mutex_;
  std::vector<Mapping> mappings_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
};

// A bump allocator of one thread over blocks of a BlockSource.
class WalkStore {
 public:
  explicit WalkStore(BlockSource& source) : source_(source) {}
  WalkStore(const WalkStore&) = delete;
  WalkStore& operator=(const WalkStore&) = delete;

  // A NUL-terminated copy of `name`.
  const char* copy_name(std::string_view name);
  // A copy of `items`, or null when there are none.
  template <class T>
  T* copy(const std::vector<T>& items) {
    if (items.empty()) return nullptr;
    T* out = static_cast<T*>(allocate(items.size() * sizeof(T), alignof(T)));
    std::uninitialized_copy(items.begin(), items.end(), out);
    return out;
  }

 private:
  void* allocate(size_t bytes, size_t align);

  static constexpr size_t kBlock = 64 * 1024;
  BlockSource& source_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
};

}  // namespace halvex
