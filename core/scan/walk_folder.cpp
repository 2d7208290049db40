#include "core/scan/walk_folder.h"

#include <algorithm>
#include <cstring>

namespace halvex {

const char* WalkStore::copy_name(std::string_view name) {
  char* out = static_cast<char*>(allocate(name.size() + 1, 1));
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return out;
}

void* WalkStore::allocate(size_t bytes, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (pad + bytes > left_) {
    if (bytes > kChunk / 4) {
      // A block of its own for anything large: the current chunk stays in use.
      chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes + align));
      std::byte* block = chunks_.back().get();
      return block + (align - reinterpret_cast<uintptr_t>(block) % align) % align;
    }
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunk));
    next_ = chunks_.back().get();
    left_ = kChunk;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  std::byte* out = next_ + pad;
  next_ = out + bytes;
  left_ -= pad + bytes;
  return out;
}

}  // namespace halvex
