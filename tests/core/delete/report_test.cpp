/*
 * Checks how a DeleteReport collects rows. push_io_failure turns an OS error into a reason and a
 * message, and push_failure and push_kept add rows with a given reason. merge_reports folds one
 * report into another, and reason_name and kept_name give each enum value its word. Each test
 * builds its own report, so row indexes count from an empty list.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/delete/report.h"

using namespace halvex;
using platform::OsError;

// Several error codes share one reason. A missing entry and a path through a non-folder both read
// as notFound. ENOTEMPTY and EEXIST both read as notEmpty, since removing a non-empty folder may
// report either. Codes with no listed kind, such as EIO and ELOOP, fall to other.
TEST(DeleteReport, SystemErrorsBecomeReasonsByKind) {
  struct Case {
    int code;
    FailureReason reason;
  };
  const Case cases[] = {
      {ENOENT, FailureReason::notFound},      {ENOTDIR, FailureReason::notFound},
      {EACCES, FailureReason::permissionDenied}, {EPERM, FailureReason::permissionDenied},
      {ENOTEMPTY, FailureReason::notEmpty},   {EEXIST, FailureReason::notEmpty},
      {EBUSY, FailureReason::inUse},          {ETXTBSY, FailureReason::inUse},
      {EIO, FailureReason::other},            {ELOOP, FailureReason::other},
  };
  // A new report per case keeps each row at index 0, and printing the code on a mismatch names the
  // failing case.
  for (const Case& c : cases) {
    DeleteReport report;
    push_io_failure(report, "/data/x", OsError{c.code});
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].reason, c.reason) << c.code;
    EXPECT_EQ(report.failures[0].path, "/data/x");
  }
}

TEST(DeleteReport, IoMessageIsSystemTextWithCode) {
  DeleteReport report;
  push_io_failure(report, "/data/x", OsError{EACCES});
  // The message is the system's text for the code followed by its number. The second check spells
  // the text out, so it holds only where strerror gives that wording and EBUSY is 16.
  EXPECT_EQ(report.failures[0].message, std::string(std::strerror(EACCES)) + " (os error 13)");
  push_io_failure(report, "/data/x", OsError{EBUSY});
  EXPECT_EQ(report.failures[1].message, "Device or resource busy (os error 16)");
}

TEST(DeleteReport, RowPathIsLossyText) {
  DeleteReport report;
  // A path byte that is not valid text is replaced in the stored row, while the message is kept
  // exactly as given.
  push_failure(report, "/data/bad\xff name", FailureReason::readOnly, "Marked read-only; not changed.");
  EXPECT_EQ(report.failures[0].path, "/data/bad\xEF\xBF\xBD name");
  EXPECT_EQ(report.failures[0].message, "Marked read-only; not changed.");
}

TEST(DeleteReport, MergeAddsCountsAndAppendsRowsInOrder) {
  DeleteReport a;
  a.bytes_freed = 4096;
  a.files_deleted = 1;
  push_failure(a, "/a", FailureReason::notFound, "one");
  DeleteReport b;
  b.bytes_freed = 8192;
  b.files_deleted = 2;
  b.folders_deleted = 3;
  push_failure(b, "/b", FailureReason::other, "two");
  push_failure(b, "/c", FailureReason::inUse, "three");
  // Counts add field by field: 4096 + 8192 = 12288 bytes, 1 + 2 = 3 files and 0 + 3 = 3 folders.
  // Then b's rows follow a's, in their own order.
  merge_reports(a, std::move(b));
  EXPECT_EQ(a.bytes_freed, 12288u);
  EXPECT_EQ(a.files_deleted, 3u);
  EXPECT_EQ(a.folders_deleted, 3u);
  ASSERT_EQ(a.failures.size(), 3u);
  EXPECT_EQ(a.failures[0].path, "/a");
  EXPECT_EQ(a.failures[1].path, "/b");
  EXPECT_EQ(a.failures[2].path, "/c");
}

TEST(DeleteReport, ReasonWords) {
  const std::pair<FailureReason, const char*> words[] = {
      {FailureReason::inUse, "inUse"},       {FailureReason::readOnly, "readOnly"},
      {FailureReason::permissionDenied, "permissionDenied"}, {FailureReason::notFound, "notFound"},
      {FailureReason::changedSinceShown, "changedSinceShown"}, {FailureReason::guarded, "guarded"},
      {FailureReason::notAllowed, "notAllowed"}, {FailureReason::notEmpty, "notEmpty"},
      {FailureReason::cancelled, "cancelled"}, {FailureReason::other, "other"},
  };
  for (size_t code = 0; code < std::size(words); ++code) {
    // The array is listed in enum order, so this also pins each reason's number: inUse is 0 and
    // other is 9.
    EXPECT_EQ(static_cast<size_t>(words[code].first), code);
    EXPECT_EQ(reason_name(words[code].first), words[code].second);
  }
}

// A row says whether its item was kept on purpose (never shown as it is now, or left by a stop)
// or could not be deleted.
TEST(DeleteReport, KeptRowsAreToldFromFailures) {
  DeleteReport report;
  push_failure(report, "/a", FailureReason::changedSinceShown, "Changed.");
  push_failure(report, "/b", FailureReason::guarded, "Protected.");
  push_failure(report, "/c", FailureReason::notEmpty, "Folder kept.");
  push_io_failure(report, "/d", OsError{EBUSY});
  push_kept(report, "/e", KeptReason::notListed, "Not listed.");
  push_kept(report, "/f", KeptReason::otherVolume, "Other volume.");
  push_kept(report, "/g", KeptReason::notReached, "Not reached.");
  push_kept(report, "/h", KeptReason::partlyDeleted, "Partly.");
  push_kept(report, "/i", KeptReason::changedSinceShown, "Changed.");
  // push_failure keeps its reason and marks only changedSinceShown as kept. push_kept maps
  // notListed and otherVolume to guarded, notReached and partlyDeleted to cancelled, and
  // changedSinceShown to itself.
  const std::pair<FailureReason, KeptReason> expected[] = {
      {FailureReason::changedSinceShown, KeptReason::changedSinceShown},
      {FailureReason::guarded, KeptReason::none},
      {FailureReason::notEmpty, KeptReason::none},
      {FailureReason::inUse, KeptReason::none},
      {FailureReason::guarded, KeptReason::notListed},
      {FailureReason::guarded, KeptReason::otherVolume},
      {FailureReason::cancelled, KeptReason::notReached},
      {FailureReason::cancelled, KeptReason::partlyDeleted},
      {FailureReason::changedSinceShown, KeptReason::changedSinceShown},
  };
  ASSERT_EQ(report.failures.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(report.failures[i].reason, expected[i].first) << report.failures[i].path;
    EXPECT_EQ(report.failures[i].kept, expected[i].second) << report.failures[i].path;
  }
  EXPECT_EQ(kept_name(KeptReason::partlyDeleted), "partlyDeleted");
  EXPECT_EQ(kept_name(KeptReason::none), "");
}
