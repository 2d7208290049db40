// Rates a synthetic tree of folders with the built-in rules and prints
// "folders=<n> rate_ms=<median> ns_per_folder=<median per folder>".
// Usage: bench_rate <root folder> <folders> <runs>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "core/path_key.h"
#include "core/rules/rating.h"
#include "core/rules/rule_set.h"

using namespace halvex;

namespace {

// Names a developer's disk is full of. Every 50th folder takes a name that a rule knows
// ("target" needs a sibling test); a few names need the full Unicode case mapping.
constexpr const char* kPlainNames[] = {"src", "lib", "docs", "assets", "test", "Images", "build", "vendor",
                                       "include", "dist", "Components", "utils", "Ärger", "config", "scripts"};
constexpr const char* kRuleNames[] = {"node_modules", ".git", "target", "__pycache__", ".next"};
constexpr size_t kFanout = 10;

std::string folder_name(size_t pick, NodeId parent, size_t k) {
  if (pick % 50 == 49) return kRuleNames[(pick / 50) % std::size(kRuleNames)];
  std::string name = kPlainNames[pick % std::size(kPlainNames)];
  if (k % 3 == 0) name += std::to_string(parent % 997);
  return name;
}

// Breadth first, each folder's subfolders consecutive, as the walk lays the arena out.
ScanTree make_tree(const std::string& root, size_t folders) {
  ScanTree tree;
  tree.root = root;
  tree.nodes.reserve(folders);
  tree.nodes.emplace_back();
  size_t name_pick = 0;
  for (NodeId parent = 0; parent < tree.size() && tree.size() < folders; ++parent) {
    tree.nodes[parent].first_child = tree.size();
    const size_t kids = std::min(kFanout, folders - tree.size());
    tree.nodes[parent].child_count = static_cast<uint32_t>(kids);
    for (size_t k = 0; k < kids; ++k) {
      const std::string name = folder_name(name_pick++, parent, k);
      TreeNode n;
      n.parent = parent;
      n.name_offset = tree.names.size();
      n.name_len = static_cast<uint32_t>(name.size());
      n.own_bytes = 4096 * (1 + k);
      tree.names += name;
      tree.nodes.push_back(n);
    }
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_rate <root folder> <folders> <runs>\n");
    return 2;
  }
  const std::string root = argv[1];
  const size_t folders = std::strtoull(argv[2], nullptr, 10);
  const int runs = std::atoi(argv[3]);

  auto rules = load_rules(builtin_rules_json(), capture_environment());
  if (!rules) {
    std::fprintf(stderr, "%s\n", rules.error().text().c_str());
    return 1;
  }
  ScanTree tree = make_tree(root, folders);
  // A few hundred marks, as a user who has marked folders now and then would have.
  MarkMap marks;
  for (NodeId id = 1; id < tree.size(); id += 4999) marks[path_key(node_path(tree, id))] = Rating::safe;

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    rate_tree(*rules, tree, marks);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("folders=%zu rate_ms=%.1f ns_per_folder=%.0f\n", tree.nodes.size(), median,
              median * 1e6 / static_cast<double>(tree.nodes.size()));
  return 0;
}
