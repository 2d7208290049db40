// Lists the installed apps of a generated fake system, as list_apps does on each call.
// Usage: apps_bench <system root> <home> <runs>
// Prints: apps=<n> leftovers=<n> first_ms=<first call> list_apps_ms=<median> max_ms=<slowest>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/apps/installed_apps.h"
#include "app/apps/package_catalog.h"
#include "core/delete/protected_locations.h"
#include "core/path_key.h"

using namespace halvex::apps;

int main(int argc, char** argv) {
  if (argc != 4) {
    fmt::print(stderr, "usage: apps_bench <system root> <home> <runs>\n");
    return 2;
  }
  const std::string root = argv[1], home = argv[2];
  // atoi gives 0 for non-numeric text, so at least one run always happens.
  const int runs = std::max(1, std::atoi(argv[3]));
  const PackageCatalog catalog({root, home + "/.local/share", home});
  const std::vector<std::string> bases{home + "/.config", home + "/.local/share"};
  // The protected locations are built once, outside the timed loop, so each timing covers only the
  // listing.
  const halvex::ProtectedLocations protected_locations = halvex::protected_locations_for(halvex::path_key(home));

  std::vector<double> times;
  size_t apps = 0, leftovers = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto listed = list_installed_apps(catalog, bases, protected_locations);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The counts are overwritten on each run, so the printed ones come from the last run.
    apps = listed.size();
    leftovers = 0;
    for (const auto& a : listed) leftovers += a.leftovers.size();
  }
  // The first call's time must be taken before sorting reorders the times.
  const double first = times.front();
  std::sort(times.begin(), times.end());
  // times[size/2] is the upper median when the count is even: with 4 runs it prints the third
  // fastest.
  fmt::print("apps={} leftovers={} first_ms={:.1f} list_apps_ms={:.1f} max_ms={:.1f}\n", apps, leftovers, first,
             times[times.size() / 2], times.back());
  return 0;
}
