#pragma once
// Memory for large arrays, in 2 MiB pages where the system gives them: one page fault then
// maps 2 MiB instead of 4 KiB. A scan's arrays of millions of folders are written once,
// front to back, right after they are allocated, and in a virtual machine a fault per
// 4 KiB page costs more than the writing itself.
#include <cstddef>
#include <memory>
#include <new>

namespace halvex::platform {

inline constexpr size_t kLargePage = size_t{2} << 20;

// A mapping of at least `bytes`, aligned to kLargePage and asking for large pages; null
// when it cannot be made. Its pages are zeroed; those of a large mapping are already mapped.
void* map_large(size_t bytes);
// Ends a mapping made by map_large(bytes).
void unmap_large(void* data, size_t bytes);

// An allocator whose arrays of an eighth of a large page or more are map_large mappings;
// smaller ones come from the ordinary heap.
template <class T>
struct LargeArrayAllocator {
  using value_type = T;

  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > max_size()) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargePage / 8) return std::allocator<T>{}.allocate(n);
    void* data = map_large(n * sizeof(T));
    if (!data) throw std::bad_alloc();
    return static_cast<T*>(data);
  }
  void deallocate(T* data, size_t n) noexcept {
    if (n * sizeof(T) < kLargePage / 8)
      std::allocator<T>{}.deallocate(data, n);
    else
      unmap_large(data, n * sizeof(T));
  }
  static constexpr size_t max_size() { return static_cast<size_t>(-1) / 2 / sizeof(T); }

  template <class U>
  bool operator==(const LargeArrayAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace halvex::platform
