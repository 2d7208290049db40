#pragma once
// What a recursive deletion carries along.
#include <atomic>
#include <functional>

#include "core/delete/protected_locations.h"
#include "core/delete/report.h"

namespace halvex {

struct DeleteContext {
  const ProtectedLocations& protected_locations;
  // Read before each chosen folder and each folder entry; once seen set, the deletion stops
  // and the report is marked cancelled.
  const std::atomic<bool>& cancel;
  // Called on the deleting thread after every 200th deleted file; may be empty.
  std::function<void(DeleteProgress)> progress;
};

inline constexpr uint64_t kProgressEveryFiles = 200;

}  // namespace halvex
