// Saves scans that yield the full 50,000 history entries and compares two of them.
// Usage: bench_store <database file> <runs>
// Then marks one folder in a history holding 20,000 marks, and in one holding none (files beside
// the database file), as the mark command does: the mark is written and the marks read again.
// Prints: entries=<n> save_ms=<median> compare_ms=<median> mark_ms=<median> mark_empty_ms=<median>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/path_key.h"
#include "core/scan/arena_build.h"
#include "core/store/history.h"
#include "core/store/marks.h"
#include "core/store/save_scan.h"
#include "core/store/write.h"
#include "core/tree/scan_tree.h"

using namespace halvex;

namespace {

constexpr uint64_t MiB = 1024 * 1024;

// 250 folders of 250 subfolders each, every one above the save threshold: 62,751 folders,
// of which the first 50,000 (breadth first) are saved. `variant` shifts sizes so that two
// scans differ in most folders.
ScanTree make_tree(int variant) {
  ScanNode root;
  for (int i = 0; i < 250; ++i) {
    ScanNode top(fmt::format("project-{:03}", i));
    top.bytes = MiB;
    top.files = 3;
    for (int j = 0; j < 250; ++j) {
      ScanNode leaf(fmt::format("module-{:03}", j));
      leaf.bytes = 2 * MiB + static_cast<uint64_t>(((i * 250 + j) * 7919 + variant * 104729) % 4096) * 4096;
      leaf.files = 10;
      top.children.push_back(std::move(leaf));
    }
    root.children.push_back(std::move(top));
  }
  ScanTree tree;
  tree.root = "/bench/data";
  build_node_arena(std::move(root), tree);
  reaggregate(tree);
  return tree;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median time of marking one folder (and reading the marks again) in a fresh history at
// `path` that holds `stored` marks; negative on failure.
double mark_ms(const std::string& path, int stored, int runs) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  auto store = open_database(path);
  if (!store) return -1;
  {
    auto write = HistoryWrite::begin(*store);
    if (!write) return -1;
    {
      auto insert = write->use().prepare("INSERT INTO marks(key, path, rating) VALUES(?1, ?2, 1)");
      if (!insert) return -1;
      for (int i = 0; i < stored; ++i) {
        const std::string folder = fmt::format("/bench/marked/folder-{:05}", i);
        if (!(*insert)->bind_all(path_key(folder), folder) || !(*insert)->execute()) return -1;
        (*insert)->reset();
      }
    }
    if (!write->commit()) return -1;
  }
  if (!load_marks(*store)) return -1;  // as the scan that is loaded before any mark
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string folder = fmt::format("/bench/data/folder-{}", i % 2);
    if (!store_set_mark(*store, folder, i % 3 == 0 ? Rating::safe : Rating::critical)) return -1;
    auto marks = load_shared_marks(*store);
    if (!marks || (*marks)->size() < static_cast<std::size_t>(stored)) return -1;
    times.push_back(ms_since(start));
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fmt::print(stderr, "usage: bench_store <database file> <runs>\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  auto store = open_database(argv[1]);
  if (!store) {
    fmt::print(stderr, "{}\n", store.error().text());
    return 1;
  }
  const ScanTree trees[] = {make_tree(0), make_tree(1)};

  auto save = [&](int i) {
    auto id = save_scan(*store, trees[i % 2], SCAN_HISTORY_KEEP);
    if (!id) {
      fmt::print(stderr, "{}\n", id.error().text());
      std::exit(1);
    }
    return *id;
  };
  int64_t older = save(0), newer = save(1);  // warm-up; also the pair compared below

  std::vector<double> save_ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    older = std::exchange(newer, save(i));
    save_ms.push_back(ms_since(start));
  }

  std::vector<double> compare_ms;
  size_t changes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto result = compare_saved_scans(*store, older, newer, COMPARE_LIMIT);
    compare_ms.push_back(ms_since(start));
    if (!result || !*result) {
      fmt::print(stderr, "comparison failed\n");
      return 1;
    }
    changes = (*result)->changes.size();
  }

  auto entries = load_scan_entries(*store, newer);
  if (!entries) return 1;
  fmt::print(stderr, "changes listed: {}\n", changes);
  const int mark_runs = std::max(runs, 15);
  const double many = mark_ms(std::string(argv[1]) + "-marks", 20'000, mark_runs);
  const double none = mark_ms(std::string(argv[1]) + "-no-marks", 0, mark_runs);
  if (many < 0 || none < 0) {
    fmt::print(stderr, "marking failed\n");
    return 1;
  }
  fmt::print("entries={} save_ms={:.1f} compare_ms={:.1f} mark_ms={:.2f} mark_empty_ms={:.2f}\n", entries->size(),
             median(save_ms), median(compare_ms), many, none);
  return 0;
}
