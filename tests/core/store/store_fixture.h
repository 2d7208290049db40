#pragma once
// Helpers of the store tests: a store in a fresh folder and a second, raw connection to look
// at (or tamper with) the database file behind the store's back; their scan trees come from
// support/tree_builder.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/store/history.h"
#include "core/store/marks.h"
#include "core/store/save_scan.h"
#include "core/store/store.h"
#include "support/raw_db.h"
#include "support/temp_dir.h"
#include "support/tree_builder.h"

namespace halvex::test {

inline constexpr uint64_t MiB = 1024 * 1024;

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
