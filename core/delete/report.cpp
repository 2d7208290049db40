/*
 * Turns removal outcomes into report rows. It holds the names of the failure and kept reasons, the
 * mapping from platform error kinds to failure reasons, three ways to append a row, and the
 * summing of one partial report into another.
 */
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
    case FailureReason::changedSinceShown: return "changedSinceShown";
    case FailureReason::guarded: return "guarded";
    case FailureReason::notAllowed: return "notAllowed";
    case FailureReason::notEmpty: return "notEmpty";
    case FailureReason::cancelled: return "cancelled";
    case FailureReason::other: return "other";
  }
  // Reached only for a value outside the enumerators, for instance one cast from an integer.
  return "other";
}

std::string_view kept_name(KeptReason kept) {
  switch (kept) {
    // `none` has no name, so it falls through to the empty view below.
    case KeptReason::none: break;
    case KeptReason::notListed: return "notListed";
    case KeptReason::notReadable: return "notReadable";
    case KeptReason::otherVolume: return "otherVolume";
    case KeptReason::changedSinceShown: return "changedSinceShown";
    case KeptReason::notReached: return "notReached";
    case KeptReason::partlyDeleted: return "partlyDeleted";
  }
  return {};
}

FailureReason failure_reason_for(const platform::OsError& error) {
  switch (error.kind()) {
    case platform::ErrorKind::notFound: return FailureReason::notFound;
    case platform::ErrorKind::notEmpty: return FailureReason::notEmpty;
    case platform::ErrorKind::inUse: return FailureReason::inUse;
    case platform::ErrorKind::permissionDenied: return FailureReason::permissionDenied;
    case platform::ErrorKind::other: return FailureReason::other;
  }
  // Reached only when the error kind holds a value outside its enumerators.
  return FailureReason::other;
}

void push_failure(DeleteReport& report, std::string_view path, FailureReason reason, std::string_view message) {
  // A changedSinceShown failure also carries the matching kept reason. A row pushed here and one
  // pushed through push_kept for that case therefore agree in both fields.
  const KeptReason kept = reason == FailureReason::changedSinceShown ? KeptReason::changedSinceShown : KeptReason::none;
  report.failures.push_back(DeleteFailure{lossy_text(path), reason, std::string(message), kept});
}

void push_kept(DeleteReport& report, std::string_view path, KeptReason why, std::string_view message) {
  // Each kept reason other than these three is reported as guarded. For example, notListed gives
  // guarded, while partlyDeleted gives cancelled.
  FailureReason reason = FailureReason::guarded;
  if (why == KeptReason::changedSinceShown) reason = FailureReason::changedSinceShown;
  if (why == KeptReason::notReached || why == KeptReason::partlyDeleted) reason = FailureReason::cancelled;
  report.failures.push_back(DeleteFailure{lossy_text(path), reason, std::string(message), why});
}

void push_io_failure(DeleteReport& report, std::string_view path, const platform::OsError& error) {
  // The message is the operating system error's own text, and the reason comes from
  // failure_reason_for.
  report.failures.push_back(DeleteFailure{lossy_text(path), failure_reason_for(error), error.text()});
}

void merge_reports(DeleteReport& into, DeleteReport&& part) {
  into.bytes_freed += part.bytes_freed;
  into.files_deleted += part.files_deleted;
  into.folders_deleted += part.folders_deleted;
  // The rows of `part` are moved in after the rows already in `into`, keeping the order of both.
  into.failures.insert(into.failures.end(), std::make_move_iterator(part.failures.begin()),
                       std::make_move_iterator(part.failures.end()));
}

}  // namespace halvex
