// Times the short commands the interface calls most, through the dispatcher with JSON in
// and JSON out: a page of 5000 children of a folder with 100,000 subfolders (by name and
// by size) and the summary of a large scan.
// Usage: commands_bench <wide folder> <large folder> <database file> <runs>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/support/command_app.h"

using halvex::bench::must;
using halvex::commands::AppState;
using halvex::commands::Answer;

namespace {

struct Timing {
  double median_ms = 0;
  double max_ms = 0;
  size_t answer_bytes = 0;
};

// A short command answers before invoke_handler returns: the call's duration is its cost.
Timing time_command(AppState& state, const std::string& name, const std::string& args, int runs) {
  std::vector<double> ms;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Answer a = must(state, name, args);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    bytes = a.text.size();
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back(), bytes};
}

std::string scan_args(const std::string& root) {
  return nlohmann::json{{"root", root}, {"onProgress", "__CHANNEL__:1"}}.dump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fmt::print(stderr, "usage: commands_bench <wide folder> <large folder> <database file> <runs>\n");
    return 2;
  }
  const std::string wide = argv[1], large = argv[2], db = argv[3];
  const int runs = std::max(1, std::atoi(argv[4]));

  std::optional<AppState> app;
  AppState& state = halvex::bench::command_app(app, db);

  must(state, "start_scan", scan_args(wide));
  const Timing by_name = time_command(
      state, "get_children", R"({"id":0,"sort":"name","dir":"asc","offset":0,"limit":5000})", runs);
  const Timing by_size = time_command(
      state, "get_children", R"({"id":0,"sort":"size","dir":"desc","offset":0,"limit":5000})", runs);

  must(state, "start_scan", scan_args(large));
  const Timing summary = time_command(state, "get_summary", "{}", runs);

  fmt::print("children_name_ms={:.2f} children_name_max_ms={:.2f} children_size_ms={:.2f} children_size_max_ms={:.2f} "
             "page_bytes={} summary_ms={:.2f} summary_max_ms={:.2f} summary_bytes={}\n",
             by_name.median_ms, by_name.max_ms, by_size.median_ms, by_size.max_ms, by_name.answer_bytes,
             summary.median_ms, summary.max_ms, summary.answer_bytes);
  return 0;
}
