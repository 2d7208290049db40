// Benchmark driver for deleting a Safe tree.
//   delete_bench gen <dir>            a deterministic node_modules of 200,000 files in 10,001
//                                     folders (2,000 packages of 100 files, 100 B to 8 KiB)
//   delete_bench delete <dir> <db>    scans <dir> through the dispatcher as the interface does,
//                                     then times the delete_safe command on the scanned folder
//                                     itself (Safe by the built-in node_modules rule), with every
//                                     check a deletion makes
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/support/command_app.h"
#include "bench/support/random.h"

using halvex::bench::must;
using halvex::bench::SplitMix;
using nlohmann::json;

namespace {

constexpr int kPackages = 2000;

void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) {
    fmt::print(stderr, "cannot make {}\n", path);
    std::exit(1);
  }
}

// One package: 3 files at its top, 40 in lib/, 20 in lib/sub/, 30 in dist/, 7 in test/.
void write_package(const std::string& dir, SplitMix& rng, const std::string& filler) {
  make_folder(dir);
  const std::pair<std::string, int> folders[] = {{"", 3}, {"/lib", 40}, {"/lib/sub", 20}, {"/dist", 30}, {"/test", 7}};
  for (const auto& [folder, files] : folders) {
    if (!folder.empty()) make_folder(dir + folder);
    for (int i = 0; i < files; ++i) {
      std::ofstream out(dir + folder + "/file" + std::to_string(i) + ".js", std::ios::binary);
      out.write(filler.data(), static_cast<std::streamsize>(100 + rng.next() % (8192 - 100)));
    }
  }
}

int generate(const std::string& root) {
  make_folder(root);
  SplitMix rng{2024};
  const std::string filler(8192, 'x');
  for (int p = 0; p < kPackages; ++p) write_package(root + "/pkg" + std::to_string(p), rng, filler);
  return 0;
}

int delete_tree(const std::string& root, const std::string& db) {
  std::optional<halvex::commands::AppState> app;
  auto& state = halvex::bench::command_app(app, db);
  const json summary = json::parse(must(state, "start_scan", json{{"root", root}, {"onProgress", "__CHANNEL__:1"}}.dump()).text);
  const auto start = std::chrono::steady_clock::now();
  const json outcome = json::parse(must(state, "delete_safe", json{{"ids", {0}}, {"onProgress", "__CHANNEL__:2"}}.dump()).text);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const json& report = outcome["report"];
  if (!report["failures"].empty() || report["filesDeleted"] != summary["totalFiles"]) {
    fmt::print(stderr, "the delete did not take the whole tree: {}\n", report.dump());
    return 1;
  }
  fmt::print("delete_s={:.4f} files={} folders={}\n", seconds, report["filesDeleted"].get<uint64_t>(),
             report["foldersDeleted"].get<uint64_t>());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "gen") return generate(args[1]);
  if (args.size() == 3 && args[0] == "delete") return delete_tree(args[1], args[2]);
  fmt::print(stderr, "usage: delete_bench gen <dir> | delete_bench delete <dir> <database file>\n");
  return 2;
}
