#pragma once
// Saving a finished scan into the history: its totals and its larger folders, keeping the
// newest scans of its folder.
#include <cstdint>

#include "core/result.h"
#include "core/store/store.h"
#include "core/tree/scan_tree.h"

namespace halvex {

// Scans kept per scanned folder; the scan command passes it to save_scan.
inline constexpr int64_t SCAN_HISTORY_KEEP = 20;

// Saves a finished (rated) scan in one write and keeps only the newest `keep` scans of its
// folder. Returns the new scan's id; on failure nothing of the scan remains.
Result<int64_t, StoreError> save_scan(Store& store, const ScanTree& tree, int64_t keep);

}  // namespace halvex
