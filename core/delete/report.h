#pragma once
// What every deletion answers: bytes and items freed, and one row with a reason for every
// thing that could not be deleted. Problems on disk are rows, never errors.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/os_error.h"

namespace halvex {

enum class FailureReason : uint8_t {
  inUse = 0,
  readOnly = 1,
  permissionDenied = 2,
  notFound = 3,
  changedSinceScan = 4,
  guarded = 5,
  notAllowed = 6,
  notEmpty = 7,
  cancelled = 8,  // never a row: a stopped deletion sets DeleteReport::cancelled instead
  other = 9,
};

// The JSON word of a reason ("inUse", "readOnly", ...).
std::string_view reason_name(FailureReason reason);

struct DeleteFailure {
  std::string path;  // lossy text of the path concerned
  FailureReason reason = FailureReason::other;
  std::string message;
};

struct DeleteReport {
  std::vector<DeleteFailure> failures;  // in the order they occurred
  uint64_t bytes_freed = 0;             // allocated bytes of deleted files (links count 0)
  uint64_t files_deleted = 0;           // files and links
  uint64_t folders_deleted = 0;
  bool cancelled = false;
};

// One progress message of a recursive deletion: the report's counts at that moment and the
// file just deleted.
struct DeleteProgress {
  uint64_t files_deleted = 0;
  uint64_t bytes_freed = 0;
  std::string current;  // lossy text
};

void push_failure(DeleteReport& report, std::string_view path, FailureReason reason, std::string_view message);
// A row for a failed file-system call: reason by the error's kind, message "<text> (os error N)".
void push_io_failure(DeleteReport& report, std::string_view path, const platform::OsError& error);
FailureReason failure_reason_for(const platform::OsError& error);

// Adds the counts of `part` to `into` and appends its rows in order.
void merge_reports(DeleteReport& into, DeleteReport&& part);

}  // namespace halvex
