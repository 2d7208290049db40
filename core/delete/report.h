#pragma once
// What every deletion answers: bytes and items freed, and one row with a reason for every
// thing it left in place: what could not be deleted, and what it kept on purpose (never shown
// as it is now, or not reached before it was stopped). Problems on disk are rows, never errors.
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
  changedSinceShown = 4,  // not what the list it was chosen from showed (a scan, a search, the apps)
  guarded = 5,
  notAllowed = 6,
  notEmpty = 7,
  cancelled = 8,  // a chosen item a stopped deletion did not reach, or did not finish
  other = 9,
};

// The JSON word of a reason ("inUse", "readOnly", ...).
std::string_view reason_name(FailureReason reason);

// Why a row's item was kept on purpose; `none` for an item that could not be deleted.
enum class KeptReason : uint8_t {
  none = 0,
  notListed = 1,          // a folder the scan was stopped before it listed
  notReadable = 2,        // a folder the scan could not read
  otherVolume = 3,        // on another volume, which was not entered when it was shown
  changedSinceShown = 4,  // not what was shown any more
  notReached = 5,         // chosen, and not reached before the deletion was stopped
  partlyDeleted = 6,      // chosen, and being deleted when the deletion was stopped
};

// The JSON word of a reason a row was kept ("notListed", ...); `none` has none.
std::string_view kept_name(KeptReason kept);

struct DeleteFailure {
  std::string path;  // lossy text of the path concerned
  FailureReason reason = FailureReason::other;
  std::string message;
  KeptReason kept = KeptReason::none;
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

// A row; one of an item that changed since it was shown is kept on purpose (KeptReason::changedSinceShown).
void push_failure(DeleteReport& report, std::string_view path, FailureReason reason, std::string_view message);
// A row for an item kept on purpose: its reason follows from `why` (guarded for what was never
// shown, changedSinceShown, cancelled for what a stop left).
void push_kept(DeleteReport& report, std::string_view path, KeptReason why, std::string_view message);
// A row for a failed file-system call: reason by the error's kind, message "<text> (os error N)".
void push_io_failure(DeleteReport& report, std::string_view path, const platform::OsError& error);
FailureReason failure_reason_for(const platform::OsError& error);

// Adds the counts of `part` to `into` and appends its rows in order.
void merge_reports(DeleteReport& into, DeleteReport&& part);

}  // namespace halvex
