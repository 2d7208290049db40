// Makes the benchmark's tree: a developer's home of about one million files in about
// 120,000 folders (projects with dependency folders of many small files, version-control
// folders, build output, caches, a few large files). Fully determined by a fixed seed;
// file contents are never read by the walks, so files get their size with ftruncate
// (sparse) and the tree costs inodes, not data blocks.
// Also adds to such a tree files that the file system counts in its own way: real data,
// several names of one file (hard links) and sparse files.
//   gen_tree <dir> [parts]  creates the tree under <dir> (which must not exist); 8 parts
//                           (the default) make about one million files, 32 about four
//   gen_tree --count        prints the folder and file counts without creating anything
//   gen_tree --shared <dir> adds <dir>/shared: files with data, their extra names, sparse files
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/random.h"

namespace {

using Rng = halvex::bench::SplitMix;

class Maker {
 public:
  explicit Maker(bool dry) : dry_(dry) {}
  void dir(const std::string& p) {
    ++dirs;
    if (!dry_ && ::mkdir(p.c_str(), 0755) != 0) fail("mkdir", p);
  }
  void file(const std::string& p, uint64_t size) {
    ++files;
    if (dry_) return;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("open", p);
    if (size > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) fail("ftruncate", p);
    ::close(fd);
  }
  void link(const std::string& target, const std::string& p) {
    ++files;
    if (!dry_ && ::symlink(target.c_str(), p.c_str()) != 0) fail("symlink", p);
  }
  uint64_t dirs = 0, files = 0;

 private:
  [[noreturn]] static void fail(const char* what, const std::string& p) {
    std::fprintf(stderr, "gen_tree: %s %s: %s\n", what, p.c_str(), std::strerror(errno));
    std::exit(1);
  }
  bool dry_;
};

std::string hex2(uint64_t v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(v & 0xff));
  return b;
}

uint64_t small_size(Rng& r) { return r.chance(10) ? 0 : r.between(40, r.chance(80) ? 6000 : 60000); }

// A folder of `n` small files with names that look like source files.
void fill(Maker& m, Rng& r, const std::string& d, uint64_t n, const char* ext) {
  for (uint64_t i = 0; i < n; ++i) m.file(d + "/f" + std::to_string(i) + ext, small_size(r));
}

// One npm package: a few files at its top, lib/dist/src folders, sometimes nested ones.
void package(Maker& m, Rng& r, const std::string& d, int depth) {
  m.dir(d);
  m.file(d + "/package.json", r.between(300, 3000));
  m.file(d + "/README.md", r.between(500, 20000));
  if (r.chance(70)) m.file(d + "/LICENSE", 1080);
  const uint64_t subs = r.between(1, 3);
  static const char* kSub[] = {"lib", "dist", "src", "esm", "cjs", "types", "test"};
  for (uint64_t s = 0; s < subs; ++s) {
    const std::string sd = d + "/" + kSub[s];
    m.dir(sd);
    fill(m, r, sd, r.between(4, 24), ".js");
    if (r.chance(20)) {
      m.dir(sd + "/internal");
      fill(m, r, sd + "/internal", r.between(2, 10), ".js");
    }
  }
  if (depth < 2 && r.chance(8)) {
    m.dir(d + "/node_modules");
    const uint64_t n = r.between(1, 4);
    for (uint64_t i = 0; i < n; ++i) package(m, r, d + "/node_modules/dep" + std::to_string(i), depth + 1);
  }
}

void git_dir(Maker& m, Rng& r, const std::string& d) {
  m.dir(d);
  for (const char* f : {"HEAD", "config", "description", "index", "packed-refs"}) m.file(d + "/" + f, r.between(20, 200000));
  for (const char* s : {"hooks", "info", "logs", "refs", "refs/heads", "refs/tags", "objects", "objects/pack", "objects/info"})
    m.dir(d + "/" + s);
  fill(m, r, d + "/hooks", 13, ".sample");
  m.file(d + "/objects/pack/pack-1.pack", r.between(1, 400) << 20);
  m.file(d + "/objects/pack/pack-1.idx", r.between(1, 4000) << 10);
  for (uint64_t i = 0; i < 256; ++i) {
    const std::string od = d + "/objects/" + hex2(i);
    m.dir(od);
    const uint64_t n = r.between(0, 6);
    for (uint64_t k = 0; k < n; ++k) m.file(od + "/" + std::to_string(r.next()), r.between(60, 9000));
  }
}

void project(Maker& m, Rng& r, const std::string& d) {
  m.dir(d);
  m.file(d + "/README.md", r.between(200, 9000));
  m.file(d + "/package.json", r.between(200, 3000));
  git_dir(m, r, d + "/.git");
  m.dir(d + "/src");
  const uint64_t modules = r.between(5, 30);
  for (uint64_t i = 0; i < modules; ++i) {
    const std::string md = d + "/src/mod" + std::to_string(i);
    m.dir(md);
    fill(m, r, md, r.between(3, 25), ".ts");
  }
  m.dir(d + "/node_modules");
  m.dir(d + "/node_modules/.bin");
  const uint64_t packages = r.between(120, 420);
  for (uint64_t i = 0; i < packages; ++i) {
    package(m, r, d + "/node_modules/pkg" + std::to_string(i), 0);
    if (r.chance(20)) m.link("../pkg" + std::to_string(i) + "/lib/f0.js", d + "/node_modules/.bin/cmd" + std::to_string(i));
  }
  if (r.chance(50)) {
    m.dir(d + "/build");
    for (uint64_t i = 0; i < 12; ++i) {
      const std::string bd = d + "/build/obj" + std::to_string(i);
      m.dir(bd);
      fill(m, r, bd, r.between(5, 40), ".o");
    }
  }
}

// A content-addressed cache: two levels of hex folders with a few blobs each.
void cache(Maker& m, Rng& r, const std::string& d, uint64_t top) {
  m.dir(d);
  for (uint64_t i = 0; i < top; ++i) {
    const std::string a = d + "/" + hex2(i);
    m.dir(a);
    const uint64_t n = r.between(4, 14);
    for (uint64_t j = 0; j < n; ++j) {
      const std::string b = a + "/" + hex2(j * 19 + i);
      if (r.chance(3)) continue;
      m.dir(b);
      fill(m, r, b, r.between(2, 8), "");
    }
  }
}

// One independent part of the home, made by one thread.
void part(Maker& m, int index, const std::string& home) {
  Rng r{0x4A1E5 + static_cast<uint64_t>(index) * 7919};
  const std::string projects = home + "/projects/set" + std::to_string(index);
  m.dir(projects);
  for (int p = 0; p < 10; ++p) project(m, r, projects + "/p" + std::to_string(p));
  const std::string caches = home + "/.cache/part" + std::to_string(index);
  m.dir(caches);
  cache(m, r, caches + "/pip", 64);
  cache(m, r, caches + "/npm", 64);
}

// Writes `size` bytes of data at `offset` (the file is created if needed).
void write_at(const std::string& p, uint64_t offset, uint64_t size, uint64_t total) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(total)) != 0) {
    std::fprintf(stderr, "gen_tree: %s: %s\n", p.c_str(), std::strerror(errno));
    std::exit(1);
  }
  std::vector<char> data(size, 'h');
  if (size > 0 && ::pwrite(fd, data.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
    std::fprintf(stderr, "gen_tree: write %s: %s\n", p.c_str(), std::strerror(errno));
    std::exit(1);
  }
  ::close(fd);
}

void hard_link(const std::string& target, const std::string& p) {
  if (::link(target.c_str(), p.c_str()) != 0) {
    std::fprintf(stderr, "gen_tree: link %s: %s\n", p.c_str(), std::strerror(errno));
    std::exit(1);
  }
}

// Files with data of awkward sizes, each with one to three more names spread over other
// folders (sometimes in its own folder), and sparse files with a few written pieces.
void shared_files(const std::string& home) {
  Maker m(false);
  Rng r{0x5A7ED};
  const std::string top = home + "/shared";
  m.dir(top);
  m.dir(top + "/data");
  m.dir(top + "/links");
  for (int d = 0; d < 8; ++d) m.dir(top + "/links/l" + std::to_string(d));
  static const uint64_t kSizes[] = {1, 100, 4095, 4096, 4097, 10000, 65537, (1 << 20) + 3};
  for (int d = 0; d < 20; ++d) {
    const std::string dd = top + "/data/d" + std::to_string(d);
    m.dir(dd);
    for (int i = 0; i < 8; ++i) {
      const std::string f = dd + "/file" + std::to_string(i);
      const uint64_t size = kSizes[(d + i) % 8];
      write_at(f, 0, size, size);
      const uint64_t names = r.between(1, 3);
      for (uint64_t n = 0; n < names; ++n)
        hard_link(f, top + "/links/l" + std::to_string(r.between(0, 7)) + "/d" + std::to_string(d) + "-" +
                         std::to_string(i) + "-" + std::to_string(n));
      if (r.chance(25)) hard_link(f, dd + "/again" + std::to_string(i));
    }
  }
  m.dir(top + "/sparse");
  for (int k = 0; k < 6; ++k) {
    const std::string f = top + "/sparse/disk" + std::to_string(k) + ".img";
    const uint64_t total = uint64_t{256 + 64 * static_cast<uint64_t>(k)} << 20;
    write_at(f, 0, 8192, total);
    write_at(f, (uint64_t{100} << 20) + 1, 5000, total);
    write_at(f, total - 1, 1, total);
    hard_link(f, top + "/links/l" + std::to_string(k) + "/disk" + std::to_string(k) + ".img");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--shared") == 0) {
    shared_files(argv[2]);
    return 0;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: gen_tree <dir> [parts] | --count | --shared <dir>\n");
    return 2;
  }
  const bool dry = std::strcmp(argv[1], "--count") == 0;
  const std::string home = dry ? "/nonexistent" : argv[1];
  const int parts = argc == 3 ? std::max(1, std::atoi(argv[2])) : 8;

  Maker top(dry);
  top.dir(home);
  top.dir(home + "/projects");
  top.dir(home + "/.cache");
  top.dir(home + "/Videos");
  Rng r{42};
  for (int i = 0; i < 4; ++i) top.file(home + "/Videos/clip" + std::to_string(i) + ".mkv", r.between(1, 6) << 30);
  top.file(home + "/disk.img", uint64_t{20} << 30);

  std::vector<Maker> makers(parts, Maker(dry));
  std::vector<std::thread> threads;
  for (int i = 0; i < parts; ++i) threads.emplace_back([&, i] { part(makers[i], i, home); });
  for (auto& t : threads) t.join();
  uint64_t dirs = top.dirs, files = top.files;
  for (const Maker& m : makers) {
    dirs += m.dirs;
    files += m.files;
  }
  std::printf("folders=%llu files=%llu\n", static_cast<unsigned long long>(dirs), static_cast<unsigned long long>(files));
  return 0;
}
