#include "core/platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace halvex::platform {

namespace {

size_t round_up(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* map_large(size_t bytes) {
  const size_t size = round_up(bytes);
  if (size < bytes) return nullptr;
  // Mapped one large page longer, then cut to the aligned part.
  void* raw = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const size_t tail = start + size + kLargePage - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  // Only a request: without large pages the mapping is an ordinary one.
  ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmap_large(void* data, size_t bytes) {
  if (data) ::munmap(data, round_up(bytes));
}

}  // namespace halvex::platform
