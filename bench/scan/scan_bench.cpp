// Runs the program's own walk on a folder and reports its time and the size of the tree.
//   scan_bench <dir> [runs]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/scan/walk.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench <dir> [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 1;
  std::vector<double> ms;
  size_t folders = 0, node_bytes = 0, name_bytes = 0, linked_bytes = 0;
  uint64_t files = 0, bytes = 0;
  for (int i = 0; i < runs; ++i) {
    halvex::ScanControl control;
    const auto start = std::chrono::steady_clock::now();
    auto tree = halvex::run_scan(argv[1], control, std::chrono::milliseconds(120), [](const halvex::ScanProgress&) {});
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!tree) {
      std::fprintf(stderr, "scan_bench: %s\n", tree.error().text().c_str());
      return 1;
    }
    folders = tree->nodes.size();
    node_bytes = tree->nodes.capacity() * sizeof(halvex::TreeNode);
    name_bytes = tree->names.capacity();
    // What the tree keeps of the files with several names (nothing for ordinary files).
    linked_bytes = tree->linked.files.capacity() * sizeof(halvex::LinkedFile) +
                   tree->linked.folders.capacity() * sizeof(uint32_t);
    files = tree->nodes[0].total_files;
    bytes = tree->nodes[0].total_bytes;
  }
  std::sort(ms.begin(), ms.end());
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("folders=%zu files=%llu bytes=%llu median_ms=%.1f node_bytes=%zu name_bytes=%zu linked_bytes=%zu peak_rss_kb=%ld\n",
              folders, static_cast<unsigned long long>(files), static_cast<unsigned long long>(bytes), ms[ms.size() / 2],
              node_bytes, name_bytes, linked_bytes, usage.ru_maxrss);
  return 0;
}
