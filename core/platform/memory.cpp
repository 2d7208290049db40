#include "core/platform/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "core/platform/thread.h"

namespace halvex::platform {

namespace {

size_t round_up(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

// From this size up a mapping's pages are mapped at once, on several threads: the array
// is written right after, on one thread, and in a virtual machine that gives freed memory
// back to its host the first touch of each page costs more than the writing (about 2 ms
// per 2 MiB page). Smaller mappings fault as they are written.
constexpr size_t kParallelTouch = 8 * kLargePage;
constexpr size_t kTouchPerThread = 2 * kLargePage;
constexpr unsigned kMaxTouchThreads = 8;

void touch_pages(std::byte* from, std::byte* to) {
  for (volatile std::byte* p = from; p < to; p += 4096) *p = std::byte{0};
}

// Maps every page of [data, data + size) (size a multiple of kLargePage), in stripes of
// whole large pages on several threads; what no thread could be started for, this one does.
void touch_in_parallel(std::byte* data, size_t size) {
  const size_t pages = size / kLargePage;
  const unsigned threads = static_cast<unsigned>(
      std::min<size_t>({platform::usable_processors(), size / kTouchPerThread, kMaxTouchThreads}));
  std::vector<std::thread> helpers;
  size_t done = 0;  // large pages handed out
  for (unsigned i = 0; i < threads; ++i) {
    const size_t end = pages * (i + 1) / threads;
    std::byte* from = data + done * kLargePage;
    std::byte* to = data + end * kLargePage;
    done = end;
    if (i + 1 == threads) {
      touch_pages(from, to);
      break;
    }
    try {
      helpers.emplace_back(touch_pages, from, to);
    } catch (const std::system_error&) {
      touch_pages(from, to);
    }
  }
  for (std::thread& t : helpers) t.join();
}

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
  if (size >= kParallelTouch) touch_in_parallel(reinterpret_cast<std::byte*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}

void unmap_large(void* data, size_t bytes) {
  if (data) ::munmap(data, round_up(bytes));
}

}  // namespace halvex::platform
