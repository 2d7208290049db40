#pragma once
// Helpers of the store tests: small scan trees and a second, raw connection to look at
// (or tamper with) the database file behind the store's back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/scan/arena_build.h"
#include "core/store/store.h"
#include "core/tree/scan_tree.h"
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

// A plain second connection to the same file.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "?");
    }
    sqlite3_free(message);
  }
  // The first column of every row, as text ("" for NULL).
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return values;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      values.emplace_back(text ? std::string(text, sqlite3_column_bytes(stmt, 0)) : std::string());
    }
    sqlite3_finalize(stmt);
    return values;
  }
  int64_t count(const std::string& sql) {
    auto values = column(sql);
    return values.empty() ? -1 : std::stoll(values[0]);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A store in a fresh temporary folder, with a raw connection beside it.
class StoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string db_path = dir / "halvex.db";
  Store store = open_store(db_path);
  RawDb raw{db_path};
};

}  // namespace halvex::test
