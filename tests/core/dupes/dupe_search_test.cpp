#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "blake3.h"
#include "core/dupes/content_hash.h"
#include "core/dupes/dupe_search.h"
#include "core/platform/fs.h"
#include "support/folder_chain.h"
#include "support/ratings_as_set.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

using namespace halvex;
using halvex::test::FolderChain;
using halvex::test::set_mtime;
using halvex::test::TempDir;

namespace halvex {
void PrintTo(const DupeProgress& p, std::ostream* os) {
  *os << "{" << static_cast<int>(p.stage) << "," << p.done << "," << p.total << "}";
}
}  // namespace halvex

namespace {

// Deterministic bytes that differ from seed to seed and along the file.
std::string pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint64_t x = 0x9e3779b97f4a7c15ull * (seed + 1);
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s[i] = static_cast<char>(x);
  }
  return s;
}

std::string blake3_hex(std::string_view data) {
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, data.data(), data.size());
  dupes::Digest d;
  blake3_hasher_finalize(&h, d.data(), d.size());
  return dupes::to_hex(d);
}

// Records every progress message; safe to call from pool workers.
struct ProgressLog {
  std::mutex mutex;
  std::vector<DupeProgress> messages;
  std::function<void(const DupeProgress&)> on_message;

  DupeProgressFn fn() {
    return [this](const DupeProgress& p) {
      {
        std::lock_guard lock(mutex);
        messages.push_back(p);
      }
      if (on_message) on_message(p);
    };
  }
  std::vector<DupeProgress> of(DupeStage stage) {
    std::vector<DupeProgress> out;
    for (auto& m : messages)
      if (m.stage == stage) out.push_back(m);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.done < b.done; });
    return out;
  }
};

struct Search {
  std::atomic<bool> cancel{false};
  ProgressLog log;
  test::RatingsAsSet rater{[](const std::string&) { return Rating::warning; }};

  DupeResult run(const std::string& root, uint64_t min_bytes = 1) {
    auto r = find_duplicates(root, min_bytes, rater, cancel, log.fn());
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : DupeResult{};
  }
};

std::vector<std::string> paths_of(const DupeGroup& g) {
  std::vector<std::string> out;
  for (auto& f : g.files) out.push_back(f.path);
  return out;
}

}  // namespace

TEST(ContentHash, QuickDigestReadsTheTailOnlyAbove128KiB) {
  TempDir dir;
  for (size_t size : {size_t{1000}, size_t{131072}, size_t{131073}, size_t{300000}}) {
    std::string data = pattern(size, 7);
    test::write_text(dir / "f", data);
    auto file = platform::open_file_read(dir / "f");
    ASSERT_TRUE(file.ok());
    std::vector<uint8_t> buf(dupes::kHashChunk);
    auto quick = dupes::quick_digest(*file, size, buf);
    ASSERT_TRUE(quick.has_value());
    std::string expected_input = data.substr(0, 65536);
    if (size > 131072) expected_input += data.substr(size - 65536);
    EXPECT_EQ(dupes::to_hex(*quick), blake3_hex(expected_input)) << size;
    auto full = dupes::full_digest(*file, buf);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(dupes::to_hex(*full), blake3_hex(data)) << size;
  }
}

TEST(ContentHash, AStopAskedWhileALargeFileIsReadEndsItsDigest) {
  TempDir dir;
  // Holes only: nothing on disk, yet read to their end they take seconds.
  test::write_sparse(dir / "huge", uint64_t{4} << 30);
  test::write_sparse(dir / "big", uint64_t{64} << 20);
  std::vector<uint8_t> buf(dupes::kHashChunk);

  auto huge = platform::open_file_read(dir / "huge");
  ASSERT_TRUE(huge.ok());
  std::atomic<int> asked{0};
  // Yes from the third question on: the stop comes once the file is being read.
  EXPECT_FALSE(dupes::full_digest(*huge, buf, [&] { return ++asked >= 3; }).has_value());
  EXPECT_GE(asked.load(), 3);

  // Asked at least every 8 MiB, and a stop that never comes changes nothing.
  auto big = platform::open_file_read(dir / "big");
  ASSERT_TRUE(big.ok());
  asked = 0;
  auto digest = dupes::full_digest(*big, buf, [&] { return ++asked < 0; });
  ASSERT_TRUE(digest.has_value());
  EXPECT_GE(asked.load(), 64 / 8);
  EXPECT_EQ(digest, dupes::full_digest(*big, buf));
}

// b3sum's digest of a file, or "" when b3sum is not installed.
std::string b3sum_of(const std::string& path) {
  FILE* p = ::popen(("b3sum --no-names '" + path + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return "";
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, p) != nullptr;
  ::pclose(p);
  return read ? std::string(line, strnlen(line, 64)) : "";
}

TEST(ContentHash, LargeFilesHashedInParallelGiveTheSerialDigest) {
  const bool have_b3sum = std::system("command -v b3sum >/dev/null 2>&1") == 0;
  TempDir dir;
  constexpr uint64_t kSub = dupes::kSubtreeBytes;
  // At the threshold, one byte over, whole subtrees only, and odd sizes whose last subtree
  // is partial and whose stack of subtrees has several levels.
  for (uint64_t size : {dupes::kParallelFrom, dupes::kParallelFrom + 1, 11 * kSub, 13 * kSub + 12345,
                        37 * kSub - 1, 64 * kSub + 1025}) {
    std::string data = pattern(size, static_cast<uint32_t>(size % 1000));
    test::write_text(dir / "big", data);
    auto file = platform::open_file_read(dir / "big");
    ASSERT_TRUE(file.ok());
    std::vector<uint8_t> buf(dupes::kHashChunk);
    auto full = dupes::full_digest(*file, buf);
    ASSERT_TRUE(full.has_value()) << size;
    EXPECT_EQ(dupes::to_hex(*full), blake3_hex(data)) << size;
    if (have_b3sum) {
      EXPECT_EQ(dupes::to_hex(*full), b3sum_of(dir / "big")) << size;
    }
  }
  if (!have_b3sum) GTEST_SKIP() << "b3sum not installed; compared with the serial hasher only";
}

TEST(DupeSearch, GroupHashAgreesWithB3sum) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  TempDir dir;
  std::string data = pattern(300001, 3);
  test::write_text(dir / "a", data);
  test::write_text(dir / "sub/b", data);
  Search s;
  auto result = s.run(dir.path());
  ASSERT_EQ(result.groups.size(), 1u);
  FILE* p = ::popen(("b3sum --no-names " + (dir / "a")).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  ::pclose(p);
  EXPECT_EQ(result.groups[0].hash, std::string(line, 64));
}

TEST(DupeSearch, QuickPassBoundaryDecidesWhichFilesAreReadWhole) {
  // Each pair agrees in its first 64 KiB and differs only in its last byte.
  struct Case {
    size_t size;
    uint64_t full_pass_files;  // pairs whose quick digests collide reach the full pass
  };
  for (Case c : {Case{131072, 2}, Case{131073, 0}}) {
    TempDir dir;
    std::string a = pattern(c.size, 1);
    std::string b = a;
    b.back() ^= 0x55;
    test::write_text(dir / "a", a);
    test::write_text(dir / "b", b);
    Search s;
    auto result = s.run(dir.path());
    EXPECT_TRUE(result.groups.empty()) << c.size;
    auto full = s.log.of(DupeStage::fullHash);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].total, c.full_pass_files) << c.size;
  }
}

TEST(DupeSearch, SameEndsDifferentMiddleFormsNoGroup) {
  TempDir dir;
  std::string a = pattern(1 << 20, 1);
  std::string b = a;
  b[500000] ^= 1;
  test::write_text(dir / "a", a);
  test::write_text(dir / "b", b);
  Search s;
  auto result = s.run(dir.path());
  EXPECT_TRUE(result.groups.empty());
  EXPECT_EQ(result.wasted_bytes, 0u);
  EXPECT_EQ(s.log.of(DupeStage::fullHash).at(0).total, 2u);
}

TEST(DupeSearch, ThreeIdenticalAndOneOtherOfTheSameSize) {
  TempDir dir;
  std::string same = pattern(200000, 1);
  test::write_text(dir / "x/1", same);
  test::write_text(dir / "y/2", same);
  test::write_text(dir / "y/3", same);
  test::write_text(dir / "z/other", pattern(200000, 2));
  test::write_text(dir / "z/lonely", pattern(100, 3));
  Search s;
  s.rater = test::RatingsAsSet(
      [&](const std::string& folder) { return folder == dir / "y" ? Rating::critical : Rating::safe; });
  auto result = s.run(dir.path());
  ASSERT_EQ(result.groups.size(), 1u);
  const auto& g = result.groups[0];
  EXPECT_EQ(g.id, 0u);
  EXPECT_EQ(g.bytes, 200000u);
  EXPECT_EQ(g.hash, blake3_hex(same));
  ASSERT_EQ(g.files.size(), 3u);
  for (auto& f : g.files) EXPECT_EQ(f.rating, f.path == dir / "x/1" ? Rating::safe : Rating::critical) << f.path;
  EXPECT_EQ(result.wasted_bytes, 400000u);
  EXPECT_EQ(result.files_scanned, 5u);
  EXPECT_EQ(result.root, platform::canonicalize(dir.path()).value());
  EXPECT_FALSE(result.cancelled);
}

TEST(DupeSearch, LinksAreNeitherWalkedNorCounted) {
  TempDir dir;
  std::string data = pattern(5000, 1);
  test::write_text(dir / "real/a", data);
  test::write_text(dir / "real/b", data);
  test::make_symlink(dir / "real", dir / "folder_link");
  test::make_symlink(dir / "real/a", dir / "file_link");
  test::make_symlink(dir / "nowhere", dir / "dangling");
  Search s;
  auto result = s.run(dir.path());
  EXPECT_EQ(result.files_scanned, 2u);
  ASSERT_EQ(result.groups.size(), 1u);
  auto paths = paths_of(result.groups[0]);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{dir / "real/a", dir / "real/b"}));
}

TEST(DupeSearch, MinimumSizeAndEmptyFiles) {
  TempDir dir;
  test::write_file(dir / "empty1", 0);
  test::write_file(dir / "empty2", 0);
  test::write_file(dir / "small1", 10, 's');
  test::write_file(dir / "small2", 10, 's');
  test::write_file(dir / "big1", 100, 'b');
  test::write_file(dir / "big2", 100, 'b');
  struct Case {
    uint64_t min_bytes;
    std::vector<uint64_t> group_sizes;
  };
  for (Case c : {Case{0, {100, 10}}, Case{10, {100, 10}}, Case{11, {100}}, Case{101, {}}}) {
    Search s;
    auto result = s.run(dir.path(), c.min_bytes);
    std::vector<uint64_t> sizes;
    for (auto& g : result.groups) sizes.push_back(g.bytes);
    EXPECT_EQ(sizes, c.group_sizes) << c.min_bytes;
    EXPECT_EQ(result.files_scanned, 6u) << c.min_bytes;
  }
}

TEST(DupeSearch, FileOrderByTimeThenPathAndGroupOrderByWaste) {
  TempDir dir;
  std::string ten = pattern(10000, 1);
  for (const char* name : {"b", "a", "c", "old"}) test::write_text(dir / ("g1/" + std::string(name)), ten);
  set_mtime(dir / "g1/a", 2000000000);
  set_mtime(dir / "g1/b", 2000000000);
  set_mtime(dir / "g1/c", 1000000000);
  set_mtime(dir / "g1/old", -100);  // before 1970: no time, sorts first
  // Wastes 3 x 3000 = 9000 with more files; the 10000-byte group wastes 30000, and a
  // pair of 9999-byte files wastes 9999.
  std::string three = pattern(3000, 2);
  for (const char* name : {"1", "2", "3", "4"}) test::write_text(dir / ("g2/" + std::string(name)), three);
  std::string nine = pattern(9999, 3);
  test::write_text(dir / "g3/1", nine);
  test::write_text(dir / "g3/2", nine);

  Search s;
  auto result = s.run(dir.path());
  ASSERT_EQ(result.groups.size(), 3u);
  std::vector<uint64_t> bytes;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(result.groups[i].id, i);
    bytes.push_back(result.groups[i].bytes);
  }
  EXPECT_EQ(bytes, (std::vector<uint64_t>{10000, 9999, 3000}));
  EXPECT_EQ(result.wasted_bytes, 30000u + 9999u + 9000u);

  const auto& g1 = result.groups[0];
  EXPECT_EQ(paths_of(g1), (std::vector<std::string>{dir / "g1/old", dir / "g1/c", dir / "g1/a", dir / "g1/b"}));
  EXPECT_FALSE(g1.files[0].modified.has_value());
  EXPECT_EQ(g1.files[1].modified, 1000000000u);
  EXPECT_EQ(g1.files[3].modified, 2000000000u);
}

TEST(DupeSearch, EmptyRootSendsEveryStageOnce) {
  TempDir dir;
  Search s;
  auto result = s.run(dir.path());
  EXPECT_EQ(s.log.messages, (std::vector<DupeProgress>{{DupeStage::listing, 0, 0},
                                                       {DupeStage::listing, 0, 0},
                                                       {DupeStage::grouping, 0, 0},
                                                       {DupeStage::quickHash, 0, 0},
                                                       {DupeStage::fullHash, 0, 0},
                                                       {DupeStage::done, 0, 0}}));
  EXPECT_TRUE(result.groups.empty());
  EXPECT_EQ(result.wasted_bytes, 0u);
  EXPECT_EQ(result.files_scanned, 0u);
}

TEST(DupeSearch, RootErrorsAndARootThatIsAFileFailBeforeAnyProgress) {
  TempDir dir;
  Search s;
  auto missing = find_duplicates(dir / "missing", 1, s.rater, s.cancel, s.log.fn());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), platform::ErrorKind::notFound);
  EXPECT_TRUE(s.log.messages.empty());

  // A NUL byte never cuts the root short to a folder the caller did not name.
  test::write_file(dir / "named/a", 10);
  test::write_file(dir / "named/b", 10);
  auto cut = find_duplicates(dir / std::string("named\0/../x", 11), 1, s.rater, s.cancel, s.log.fn());
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().code, EINVAL);
  EXPECT_TRUE(s.log.messages.empty());

  // A file is no folder to search: failing says so, where an empty answer would not.
  test::write_file(dir / "file", 100);
  auto file = find_duplicates(dir / "file", 1, s.rater, s.cancel, s.log.fn());
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().code, ENOTDIR);
  EXPECT_TRUE(s.log.messages.empty());
}

TEST(DupeSearch, ListingReportsOnlyWhenAFolderEndsOnAMultipleOf5000) {
  TempDir dir;
  // root (0 files) -> a (5000 files) -> a/b (1 more): reports after root and a, not after b.
  test::make_dirs(dir / "a/b");
  for (int i = 0; i < 5000; ++i) std::ofstream(dir / ("a/f" + std::to_string(i)));
  std::ofstream(dir / "a/b/last");
  Search s;
  auto result = s.run(dir.path());
  EXPECT_EQ(result.files_scanned, 5001u);
  EXPECT_EQ(s.log.of(DupeStage::listing), (std::vector<DupeProgress>{{DupeStage::listing, 0, 0},
                                                                      {DupeStage::listing, 0, 0},
                                                                      {DupeStage::listing, 5000, 0}}));
}

TEST(DupeSearch, HashPassesReportEvery500Files) {
  TempDir dir;
  for (int i = 0; i < 1200; ++i) test::write_text(dir / ("f" + std::to_string(i)), "same content");
  Search s;
  auto result = s.run(dir.path());
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_EQ(result.groups[0].files.size(), 1200u);
  for (DupeStage stage : {DupeStage::quickHash, DupeStage::fullHash}) {
    EXPECT_EQ(s.log.of(stage),
              (std::vector<DupeProgress>{{stage, 0, 1200}, {stage, 500, 1200}, {stage, 1000, 1200}}));
  }
  // Fewer than 500 files: only the starting messages.
  EXPECT_EQ(s.log.of(DupeStage::grouping), (std::vector<DupeProgress>{{DupeStage::grouping, 0, 1200}}));
}

TEST(DupeSearch, FilesThatCannotBeOpenedAreDroppedButCounted) {
  TempDir dir;
  // 500 same-size files; one vanishes before the quick pass, another before the full pass.
  for (int i = 0; i < 500; ++i) test::write_text(dir / ("f" + std::to_string(i)), i < 3 ? "dup!" : pattern(4, i + 10));
  Search s;
  s.log.on_message = [&](const DupeProgress& p) {
    if (p.stage == DupeStage::quickHash && p.done == 0) std::filesystem::remove(dir / "f0");
    if (p.stage == DupeStage::fullHash && p.done == 0) std::filesystem::remove(dir / "f1");
  };
  auto result = s.run(dir.path());
  EXPECT_EQ(s.log.of(DupeStage::quickHash),
            (std::vector<DupeProgress>{{DupeStage::quickHash, 0, 500}, {DupeStage::quickHash, 500, 500}}));
  // f1 and f2 formed a quick group; with f1 gone the full pass leaves f2 alone.
  EXPECT_EQ(s.log.of(DupeStage::fullHash), (std::vector<DupeProgress>{{DupeStage::fullHash, 0, 2}}));
  EXPECT_TRUE(result.groups.empty());
  EXPECT_EQ(result.files_scanned, 500u);
  EXPECT_EQ(result.unreadable_files, 0u);  // gone, not unreadable
}

// A copy the user may not read is never compared: the result counts it, so that "no
// duplicates" is never said of a search that could not look at every candidate.
TEST(DupeSearch, CandidatesThatCannotBeReadAreCountedAsUnread) {
  TempDir dir;
  for (const char* name : {"a", "locked", "sub/b", "other"}) test::write_text(dir / name, "same words");
  test::write_text(dir / "other", "else words");
  test::write_text(dir / "alone", "a size that no other file has");
  ::chmod((dir / "locked").c_str(), 0);
  test::hand_to_unprivileged(dir.path());

  const int rc = test::run_unprivileged([&] {
    Search s;
    DupeResult result = s.run(dir.path());
    if (result.groups.size() != 1 || paths_of(result.groups[0]).size() != 2) return 1;
    return result.unreadable_files == 1 ? 0 : 2;
  });
  EXPECT_EQ(rc, 0);

  ::chmod((dir / "sub/b").c_str(), 0);
  const int none_left = test::run_unprivileged([&] {
    Search s;
    DupeResult result = s.run(dir.path());
    if (!result.groups.empty()) return 1;
    return result.unreadable_files == 2 ? 0 : 2;
  });
  EXPECT_EQ(none_left, 0);
}

TEST(DupeSearch, CancellationStopsWhereTheFlagIsSeen) {
  TempDir dir;
  std::string data = pattern(70000, 1);
  for (const char* name : {"a", "b", "sub/c"}) test::write_text(dir / name, data);

  struct Case {
    DupeStage cancel_at;
    uint64_t files_scanned;
    std::vector<DupeProgress> hash_starts;  // quickHash and fullHash starting messages
  };
  for (Case c : {Case{DupeStage::listing, 0, {{DupeStage::quickHash, 0, 0}, {DupeStage::fullHash, 0, 0}}},
                 Case{DupeStage::quickHash, 3, {{DupeStage::quickHash, 0, 3}, {DupeStage::fullHash, 0, 0}}},
                 Case{DupeStage::fullHash, 3, {{DupeStage::quickHash, 0, 3}, {DupeStage::fullHash, 0, 3}}}}) {
    Search s;
    s.log.on_message = [&](const DupeProgress& p) {
      if (p.stage == c.cancel_at && p.done == 0) s.cancel = true;
    };
    auto result = s.run(dir.path());
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.groups.empty());
    EXPECT_EQ(result.wasted_bytes, 0u);
    EXPECT_EQ(result.files_scanned, c.files_scanned);
    std::vector<DupeProgress> starts;
    for (auto& m : s.log.messages)
      if (m.stage == DupeStage::quickHash || m.stage == DupeStage::fullHash) starts.push_back(m);
    EXPECT_EQ(starts, c.hash_starts);
    EXPECT_EQ(s.log.messages.back(), (DupeProgress{DupeStage::done, 0, 0}));
  }

  // Cancelled only once the groups are built: every group is kept, marked cancelled.
  Search late;
  late.log.on_message = [&](const DupeProgress& p) {
    if (p.stage == DupeStage::done) late.cancel = true;
  };
  auto result = late.run(dir.path());
  EXPECT_TRUE(result.cancelled);
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_EQ(result.groups[0].files.size(), 3u);
}

TEST(DupeSearch, NamesOfOneFileAreTakenOnce) {
  TempDir dir;
  const std::string content = pattern(3000, 5);
  test::write_text(dir / "a", content);
  test::write_text(dir / "sub/b", content);
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "sub/a-too").c_str()), 0);
  // Two names of one file and nothing else of its size.
  test::write_text(dir / "x", pattern(4000, 6));
  ASSERT_EQ(::link((dir / "x").c_str(), (dir / "x-too").c_str()), 0);

  Search s;
  auto result = s.run(dir.path());
  // The root is listed before "sub", so "a" is the name that takes part.
  ASSERT_EQ(result.groups.size(), 1u);
  EXPECT_EQ(paths_of(result.groups[0]), (std::vector<std::string>{dir / "a", dir / "sub/b"}));
  EXPECT_EQ(result.wasted_bytes, 3000u);
  EXPECT_EQ(result.files_scanned, 3u);
}

TEST(DupeSearch, GroupsOfSmallFilesCarryTheDigestOfTheWholeContent) {
  // Up to 64 KiB the quick digest already covers the whole file; one byte more it does not.
  for (size_t size : {size_t{1}, size_t{65536}, size_t{65537}}) {
    TempDir dir;
    const std::string same = pattern(size, 9);
    std::string other = same;
    other.back() ^= 0x01;
    test::write_text(dir / "a", same);
    test::write_text(dir / "b", same);
    test::write_text(dir / "c", other);
    Search s;
    auto result = s.run(dir.path());
    ASSERT_EQ(result.groups.size(), 1u) << size;
    EXPECT_EQ(paths_of(result.groups[0]), (std::vector<std::string>{dir / "a", dir / "b"})) << size;
    EXPECT_EQ(result.groups[0].hash, blake3_hex(same)) << size;
  }
}

TEST(DupeSearch, FoldersAreOpenedFromTheirParentsAtAnyDepth) {
  // 10,000 levels: 20,000 bytes of path below the root, far beyond PATH_MAX.
  constexpr int kDepth = 10000;
  TempDir dir;
  const std::string root = platform::canonicalize(dir.path()).value();
  FolderChain chain(root, kDepth, "d");
  const std::string data = pattern(3000, 4);
  ASSERT_NO_THROW(chain.write_at(kDepth / 2, "m", data));
  ASSERT_NO_THROW(chain.write_at(kDepth, "a", data));
  ASSERT_NO_THROW(chain.write_at(kDepth, "b", data));

  // The chain's first folder is moved away once the walk is inside it and put back before
  // the files are read: a walk that reopened each folder from the root would lose the rest.
  // The search runs with few descriptors to spare, so it may keep only a few folders open.
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 64);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  Search s;
  int listed = 0;
  s.log.on_message = [&](const DupeProgress& p) {
    if (p.stage == DupeStage::listing && ++listed == 4) std::filesystem::rename(root + "/d", root + "/moved");
    if (p.stage == DupeStage::grouping) std::filesystem::rename(root + "/moved", root + "/d");
  };
  auto result = s.run(root);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_GE(listed, 4);
  EXPECT_EQ(result.files_scanned, 3u);
  ASSERT_EQ(result.groups.size(), 1u);
  auto paths = paths_of(result.groups[0]);
  std::sort(paths.begin(), paths.end());
  const std::string bottom = chain.path();
  EXPECT_EQ(paths, (std::vector<std::string>{bottom + "/a", bottom + "/b", chain.path_at(kDepth / 2) + "/m"}));
}

TEST(DupeSearch, ACopyReplacedAfterTheWalkIsLeftOut) {
  // What stands at the listed name when the files are read: never followed, never waited on,
  // never taken for the file that was listed.
  struct Case {
    const char* what;
    std::function<void(const std::string& name, const std::string& other_copy)> replace;
  };
  const std::string data = pattern(5000, 8);
  const std::vector<Case> cases = {
      {"a named pipe",
       [](const std::string& name, const std::string&) {
         std::filesystem::remove(name);
         ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
       }},
      {"a link to another copy",
       [](const std::string& name, const std::string& other) {
         std::filesystem::remove(name);
         test::make_symlink(other, name);
       }},
      {"another file of the same content",
       [&](const std::string& name, const std::string&) {
         test::write_text(name + ".new", data);
         std::filesystem::rename(name + ".new", name);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) test::write_text(dir / name, data);
    Search s;
    s.log.on_message = [&](const DupeProgress& p) {
      if (p.stage == DupeStage::quickHash && p.done == 0) c.replace(dir / "c", dir / "a");
    };
    auto running = std::async(std::launch::async, [&] { return s.run(dir.path()); });
    // Only a search stuck on the pipe ever waits this long; a writer then lets it go on.
    if (running.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
      ADD_FAILURE() << c.what << ": the search is blocked on it";
      ::close(::open((dir / "c").c_str(), O_WRONLY | O_NONBLOCK));
    }
    DupeResult result = running.get();
    EXPECT_EQ(result.files_scanned, 3u) << c.what;
    ASSERT_EQ(result.groups.size(), 1u) << c.what;
    EXPECT_EQ(paths_of(result.groups[0]), (std::vector<std::string>{dir / "a", dir / "b"})) << c.what;
  }
}
