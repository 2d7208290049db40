#pragma once
// Helpers of the store tests: small scan trees and a second, raw connection to look at
// (or tamper with) the database file behind the store's back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/scan/arena_build.h"
#include "core/store/store.h"
#include "core/tree/scan_tree.h"
#include "support/raw_db.h"
#include "support/temp_dir.h"

namespace halvex::test {

inline constexpr uint64_t MiB = 1024 * 1024;

// A folder holding `bytes` in its own files, with the given subfolders.
template <class... Children>
ScanNode folder(std::string name, uint64_t bytes, Children&&... children) {
  ScanNode node(std::move(name));
  node.bytes = bytes;
  node.files = bytes > 0 ? 1 : 0;
  (node.children.push_back(std::forward<Children>(children)), ...);
  return node;
}

inline ScanTree make_tree(std::string root, ScanNode top) {
  ScanTree tree;
  tree.root = std::move(root);
  build_node_arena(std::move(top), tree);
  reaggregate(tree);
  return tree;
}

// The id of the folder at `rel_path` ("a/b"), or kNoNode.
inline NodeId find_node(const ScanTree& tree, const std::string& rel_path) {
  NodeId id = 0;
  size_t start = 0;
  while (start < rel_path.size()) {
    size_t end = rel_path.find('/', start);
    if (end == std::string::npos) end = rel_path.size();
    const std::string_view part(rel_path.data() + start, end - start);
    NodeId next = kNoNode;
    tree.for_each_child(id, [&](NodeId c) {
      if (tree.name(c) == part) next = c;
    });
    if (next == kNoNode) return kNoNode;
    id = next;
    start = end + 1;
  }
  return id;
}

inline Store open_store(const std::string& path) {
  auto store = open_database(path);
  EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error().text());
  return std::move(store).value();
}

// A store in a fresh temporary folder, with a raw connection beside it.
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string db_path = dir / "halvex.db";
  Store store = open_store(db_path);
  RawDb raw{db_path};
};

}  // namespace halvex::test
