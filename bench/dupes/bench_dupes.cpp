// Benchmark driver for the duplicate search.
//   bench_dupes gen <dir>             build the deterministic test tree (about 50,000 files)
//   bench_dupes big <file> <GiB>      one large file of pseudo-random bytes
//   bench_dupes chain <dir> <depth>   a chain of folders that deep, a small file at each level
//   bench_dupes search <dir> [out]    run the search; optionally write the groups, fdupes style
//   bench_dupes hash <file> [bytes]   whole-file digest (large files in parallel), with a read size
//   bench_dupes canon <in> <out>      sort an fdupes-style group list into a comparable form
//   bench_dupes keepgen <dir>         the kept copies for the delete run: 1 GiB in 8 x 64 MiB,
//                                     64 x 4 MiB and 1,024 x 256 KiB files
//   bench_dupes delete <root> <sub>   search <root>, then time deleting every copy under <root>/<sub>
//                                     (each copy's folder rated again by the built-in rules)
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "bench/support/random.h"
#include "core/delete/protected_locations.h"
#include "core/dupes/content_hash.h"
#include "core/dupes/delete_duplicates.h"
#include "core/dupes/dupe_search.h"
#include "core/rules/rule_file.h"

namespace fs = std::filesystem;
using namespace halvex;
using halvex::bench::SplitMix;

namespace {

// Rates every folder alike: the search's cost without the rules.
class AllWarning final : public Rater {
 public:
  Rating folder(const std::string&) const override { return Rating::warning; }
  void rate(ScanTree&) const override {}
};

// A size between lo and hi, log-uniform.
uint64_t log_uniform(SplitMix& rng, double lo, double hi) {
  return static_cast<uint64_t>(lo * std::pow(hi / lo, rng.unit()));
}

// Mostly small files with a thin tail of large ones: about 3.5 GB for 50,000 files.
uint64_t pick_size(SplitMix& rng) {
  double u = rng.unit();
  if (u < 0.925) return log_uniform(rng, 1024, 64 * 1024);
  if (u < 0.9975) return log_uniform(rng, 64 * 1024, 1 << 20);
  return log_uniform(rng, 1 << 20, 50 << 20);
}

// Writes `size` bytes of the stream of `seed`, with the byte at `flip` (if any) inverted.
void write_content(const fs::path& path, uint64_t size, uint64_t seed, uint64_t flip = UINT64_MAX) {
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  SplitMix rng{seed};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (uint64_t done = 0; done < size;) {
    for (auto& w : block) w = rng.next();
    auto* bytes = reinterpret_cast<char*>(block.data());
    uint64_t n = std::min<uint64_t>(size - done, block.size() * 8);
    if (flip >= done && flip < done + n) bytes[flip - done] = static_cast<char>(~bytes[flip - done]);
    out.write(bytes, static_cast<std::streamsize>(n));
    done += n;
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int generate(const fs::path& root) {
  constexpr int kTop = 40, kSub = 25;  // 1,000 leaf folders
  constexpr int kUnique = 39700, kDupFiles = 10000, kEndPairs = 150;
  SplitMix rng{20240601};
  std::vector<fs::path> folders;
  for (int a = 0; a < kTop; ++a)
    for (int b = 0; b < kSub; ++b) {
      folders.push_back(root / ("d" + std::to_string(a)) / ("s" + std::to_string(b)));
      fs::create_directories(folders.back());
    }
  uint64_t file_no = 0, bytes = 0;
  auto place = [&](uint64_t size, uint64_t seed, uint64_t flip = UINT64_MAX) {
    fs::path p = folders[rng.below(folders.size())] / ("f" + std::to_string(file_no++) + ".bin");
    write_content(p, size, seed, flip);
    bytes += size;
  };
  for (int i = 0; i < kUnique; ++i) place(pick_size(rng), 1'000'000 + i);
  // Duplicate sets of 2 to 5 copies.
  for (int copies_left = kDupFiles, set = 0; copies_left > 1; ++set) {
    int copies = std::min<int>(copies_left, 2 + static_cast<int>(rng.below(4)));
    if (copies_left - copies == 1) ++copies;
    uint64_t size = pick_size(rng);
    for (int c = 0; c < copies; ++c) place(size, 5'000'000 + set);
    copies_left -= copies;
  }
  // Same size, same first and last 64 KiB, different middle.
  for (int i = 0; i < kEndPairs; ++i) {
    uint64_t size = log_uniform(rng, 200 * 1024, 8 << 20);
    place(size, 9'000'000 + i);
    place(size, 9'000'000 + i, size / 2);
  }
  std::printf("generated %llu files, %.2f GB\n", static_cast<unsigned long long>(file_no), bytes / 1e9);
  return 0;
}

int make_kept(const fs::path& dir) {
  struct Tier {
    int count;
    uint64_t size;
  };
  const Tier tiers[] = {{8, 64 << 20}, {64, 4 << 20}, {1024, 256 << 10}};
  fs::create_directories(dir);
  uint64_t seed = 7'000'000;
  for (const Tier& t : tiers)
    for (int i = 0; i < t.count; ++i, ++seed) write_content(dir / ("k" + std::to_string(seed) + ".bin"), t.size, seed);
  return 0;
}

int make_big(const fs::path& file, uint64_t gib) {
  write_content(file, gib << 30, 42);
  return 0;
}

// A chain of folders named "c", `depth` deep below `root`, as a copy of a folder into itself
// leaves it. Each level holds one small file: its size comes back every 1,000 levels, so every
// file is read, but its content differs, except at every 1,000th level, whose files are
// copies of each other. Built through descriptors: its paths outgrow PATH_MAX.
int make_chain(const fs::path& root, int depth) {
  constexpr int kSizes = 1000;
  fs::create_directories(root);
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<uint64_t> words;
  for (int level = 0; level < depth && dir >= 0; ++level) {
    if (::mkdirat(dir, "c", 0755) != 0 && errno != EEXIST) break;
    const int next = ::openat(dir, "c", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    if (dir < 0) break;
    const int size_class = level % kSizes;
    SplitMix rng{size_class == kSizes - 1 ? 7'000'000u : 8'000'000u + static_cast<uint64_t>(level)};
    words.assign(128 + static_cast<size_t>(size_class), 0);
    for (auto& w : words) w = rng.next();
    const int file = ::openat(dir, "f.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto bytes = static_cast<ssize_t>(words.size() * sizeof(uint64_t));
    const bool written = file >= 0 && ::write(file, words.data(), static_cast<size_t>(bytes)) == bytes;
    if (file >= 0) ::close(file);
    if (!written) break;
  }
  const bool done = dir >= 0;
  if (dir >= 0) ::close(dir);
  if (!done) {
    std::perror("chain");
    return 1;
  }
  std::printf("chain of %d folders, %d files\n", depth, depth);
  return 0;
}

void write_groups(const DupeResult& result, const std::string& out_path) {
  std::ofstream out(out_path);
  for (const auto& g : result.groups) {
    for (const auto& f : g.files) out << f.path << '\n';
    out << '\n';
  }
}

int search(const std::string& root, const std::string& out_path) {
  // BENCH_THREADS caps the pool, to see how the passes scale.
  const char* threads = std::getenv("BENCH_THREADS");
  tbb::global_control cap(tbb::global_control::max_allowed_parallelism,
                          threads ? std::stoul(threads) : tbb::this_task_arena::max_concurrency());
  std::atomic<bool> cancel{false};
  // With BENCH_STAGES set, the time at which each stage starts goes to stderr.
  const bool show_stages = std::getenv("BENCH_STAGES") != nullptr;
  const auto start = std::chrono::steady_clock::now();
  auto on_progress = [&](const DupeProgress& p) {
    if (show_stages && p.done == 0)
      std::fprintf(stderr, "stage %d total %llu at %.3f s\n", static_cast<int>(p.stage),
                   static_cast<unsigned long long>(p.total),
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  auto result = find_duplicates(root, 1, AllWarning(), cancel, on_progress);
  if (!result) {
    std::cerr << "search failed: " << result.error().text() << '\n';
    return 1;
  }
  std::printf("%zu groups, %llu files scanned, %llu bytes wasted\n", result->groups.size(),
              static_cast<unsigned long long>(result->files_scanned),
              static_cast<unsigned long long>(result->wasted_bytes));
  if (!out_path.empty()) write_groups(*result, out_path);
  return 0;
}

// Every copy under `root`/`sub` is chosen, and the time of delete_duplicates alone is
// printed (the search before it is not timed, and warms the cache).
int delete_copies(const std::string& root, const std::string& sub) {
  std::atomic<bool> cancel{false};
  auto found = find_duplicates(root, 1, AllWarning(), cancel, [](const DupeProgress&) {});
  if (!found) {
    std::cerr << "search failed: " << found.error().text() << '\n';
    return 1;
  }
  const std::string prefix = root + "/" + sub + "/";
  std::vector<DupSelection> chosen;
  for (const auto& g : found->groups)
    for (uint32_t i = 0; i < g.files.size(); ++i)
      if (g.files[i].path.starts_with(prefix)) chosen.push_back({g.id, i});
  const ProtectedLocations locations = protected_locations_for("");
  // Each chosen copy's folder is rated again as the command does: by the built-in rules.
  auto rules = load_rules(builtin_rules_json(), capture_environment());
  if (!rules) {
    std::cerr << "the built-in rules did not load\n";
    return 1;
  }
  const MarksRater rater(*rules, MarkMap{});
  const auto start = std::chrono::steady_clock::now();
  DeleteReport report = delete_duplicates(*found, chosen, locations, rater);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!report.failures.empty() || report.files_deleted != chosen.size() || chosen.empty()) {
    std::cerr << "deleted " << report.files_deleted << " of " << chosen.size() << " copies";
    if (!report.failures.empty()) std::cerr << "; first failure: " << report.failures[0].message;
    std::cerr << '\n';
    return 1;
  }
  std::printf("delete_s=%.4f copies=%zu bytes_freed=%llu\n", s, chosen.size(),
              static_cast<unsigned long long>(report.bytes_freed));
  return 0;
}

int hash(const std::string& file, size_t read_size) {
  std::vector<uint8_t> buffer(read_size);
  auto start = std::chrono::steady_clock::now();
  auto opened = platform::open_file_read(file);
  if (!opened) {
    std::cerr << "cannot open " << file << '\n';
    return 1;
  }
  auto digest = dupes::full_digest(*opened, buffer);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!digest) {
    std::cerr << "cannot read " << file << '\n';
    return 1;
  }
  std::printf("%s  %.2f GB/s\n", dupes::to_hex(*digest).c_str(), fs::file_size(file) / s / 1e9);
  return 0;
}

// Groups as sorted path lists, the list of groups sorted: equal files mean equal sets.
int canon(const std::string& in_path, const std::string& out_path) {
  std::ifstream in(in_path);
  std::vector<std::vector<std::string>> groups(1);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (!groups.back().empty()) groups.emplace_back();
    } else {
      groups.back().push_back(line);
    }
  }
  if (groups.back().empty()) groups.pop_back();
  for (auto& g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end());
  std::ofstream out(out_path);
  for (auto& g : groups) {
    for (auto& p : g) out << p << '\n';
    out << '\n';
  }
  std::printf("%zu groups\n", groups.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "gen") return generate(args[1]);
    if (args.size() == 3 && args[0] == "big") return make_big(args[1], std::stoull(args[2]));
    if (args.size() == 3 && args[0] == "chain") return make_chain(args[1], std::stoi(args[2]));
    if (args.size() >= 2 && args[0] == "search") return search(args[1], args.size() > 2 ? args[2] : "");
    if (args.size() >= 2 && args[0] == "hash")
      return hash(args[1], args.size() > 2 ? std::stoull(args[2]) : dupes::kHashChunk);
    if (args.size() == 3 && args[0] == "canon") return canon(args[1], args[2]);
    if (args.size() == 2 && args[0] == "keepgen") return make_kept(args[1]);
    if (args.size() == 3 && args[0] == "delete") return delete_copies(args[1], args[2]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  std::cerr << "usage: bench_dupes gen|big|chain|search|hash|canon|keepgen|delete ...\n";
  return 2;
}
