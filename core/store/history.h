#pragma once
// The saved scans of the history: listing, reading, deleting and comparing them. Each call is
// one use of the history file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "core/store/store.h"

namespace halvex {

// Most changes a comparison answers; the compare command passes it to compare_saved_scans.
inline constexpr std::size_t COMPARE_LIMIT = 500;

// One saved scan as the interface lists it.
struct ScanRecord {
  int64_t id = 0;
  std::string root;
  int64_t started_at = 0;  // seconds since 1970, when the scan was saved
  uint64_t total_bytes = 0;
  uint64_t total_files = 0;
  uint64_t safe_bytes = 0;
  uint64_t warning_bytes = 0;
  uint64_t critical_bytes = 0;
  bool operator==(const ScanRecord&) const = default;
};

struct StoredScan {
  ScanRecord record;
  // Made from the stored root's exact bytes, as a new scan of that folder would store it;
  // none when the root is not text.
  std::optional<std::string> root_key;
};

enum class ChangeKind : uint8_t { grown = 0, shrunk = 1, newFolder = 2, gone = 3 };

// One folder whose size differs between two saved scans of the same folder.
struct ScanChange {
  std::string rel_path;  // empty for the scanned folder itself
  uint64_t before = 0;
  uint64_t after = 0;
  int64_t delta = 0;  // after - before
  ChangeKind kind = ChangeKind::grown;
  bool operator==(const ScanChange&) const = default;
};

struct ScanComparison {
  ScanRecord older;
  ScanRecord newer;
  std::vector<ScanChange> changes;  // most changed first
};

// rel_path -> total bytes of one saved scan.
using ScanEntries = std::unordered_map<std::string, uint64_t>;

// Every saved scan, newest first.
Result<std::vector<ScanRecord>, StoreError> store_list_scans(Store& store);
// Deletes a saved scan and its entries; an unknown id is no error.
Result<Unit, StoreError> store_delete_scan(Store& store, int64_t id);
Result<std::optional<StoredScan>, StoreError> store_get_scan(Store& store, int64_t id);
Result<ScanEntries, StoreError> load_scan_entries(Store& store, int64_t id);
// None when either scan is missing or the two were taken of different folders. Both are read
// in one read transaction.
Result<std::optional<ScanComparison>, StoreError> compare_saved_scans(Store& store, int64_t a, int64_t b,
                                                                      std::size_t limit);

}  // namespace halvex
