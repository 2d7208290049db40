#include "core/scan/walk_folder.h"

#include <algorithm>
#include <cstring>

#include "core/platform/memory.h"

namespace halvex {

namespace {

constexpr size_t kAlign = 16;

size_t round_up(size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

BlockSource::~BlockSource() {
  for (const Mapping& m : mappings_) platform::unmap_large(m.data, m.bytes);
}

std::byte* BlockSource::take(size_t bytes) {
  std::lock_guard lock(mutex_);
  if (bytes > left_) {
    // Anything over a quarter of a mapping gets one of its own: the current one stays in use.
    const size_t size = bytes > kMapping / 4 ? bytes : kMapping;
    void* data = platform::map_large(size);
    if (!data) throw std::bad_alloc();
    mappings_.push_back({data, size});
    if (size != kMapping) return static_cast<std::byte*>(data);
    next_ = static_cast<std::byte*>(data);
    left_ = size;
  }
  std::byte* out = next_;
  next_ += bytes;
  left_ -= bytes;
  return out;
}

const char* WalkStore::copy_name(std::string_view name) {
  char* out = static_cast<char*>(allocate(name.size() + 1, 1));
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return out;
}

void* WalkStore::allocate(size_t bytes, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (pad + bytes > left_) {
    // A block of its own for anything large: the current block stays in use.
    if (bytes > kBlock / 4) return source_.take(round_up(bytes));
    next_ = source_.take(kBlock);
    left_ = kBlock;
    pad = 0;
  }
  std::byte* out = next_ + pad;
  next_ = out + bytes;
  left_ -= pad + bytes;
  return out;
}

}  // namespace halvex
