#include "core/delete/report.h"

#include <iterator>

#include "core/text.h"

namespace halvex {

std::string_view reason_name(FailureReason reason) {
  switch (reason) {
    case FailureReason::inUse: return "inUse";
    case FailureReason::readOnly: return "readOnly";
    case FailureReason::permissionDenied: return "permissionDenied";
    case FailureReason::notFound: return "notFound";
    case FailureReason::changedSinceScan: return "changedSinceScan";
    case FailureReason::guarded: return "guarded";
    case FailureReason::notAllowed: return "notAllowed";
    case FailureReason::notEmpty: return "notEmpty";
    case FailureReason::cancelled: return "cancelled";
    case FailureReason::other: return "other";
  }
  return "other";
}

FailureReason failure_reason_for(const platform::OsError& error) {
  switch (error.kind()) {
    case platform::ErrorKind::notFound: return FailureReason::notFound;
    case platform::ErrorKind::notEmpty: return FailureReason::notEmpty;
    case platform::ErrorKind::inUse: return FailureReason::inUse;
    case platform::ErrorKind::permissionDenied: return FailureReason::permissionDenied;
    case platform::ErrorKind::other: return FailureReason::other;
  }
  return FailureReason::other;
}

void push_failure(DeleteReport& report, std::string_view path, FailureReason reason, std::string_view message) {
  report.failures.push_back(DeleteFailure{lossy_text(path), reason, std::string(message)});
}

void push_io_failure(DeleteReport& report, std::string_view path, const platform::OsError& error) {
  report.failures.push_back(DeleteFailure{lossy_text(path), failure_reason_for(error), error.text()});
}

void merge_reports(DeleteReport& into, DeleteReport&& part) {
  into.bytes_freed += part.bytes_freed;
  into.files_deleted += part.files_deleted;
  into.folders_deleted += part.folders_deleted;
  into.failures.insert(into.failures.end(), std::make_move_iterator(part.failures.begin()),
                       std::make_move_iterator(part.failures.end()));
}

}  // namespace halvex
