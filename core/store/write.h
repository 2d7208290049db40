#pragma once
// A write of the history: one use that holds SQLite's write lock from its start, in which every
// stored key is first made the one its row's path makes (unless nothing but this program wrote
// since the keys were last made), and that writes nothing when it fails.
#include <optional>

#include "core/result.h"
#include "core/store/store.h"

namespace halvex {

class HistoryWrite {
 public:
  static Result<HistoryWrite, StoreError> begin(Store& store);
  HistoryWrite(HistoryWrite&&) noexcept = default;
  HistoryWrite& operator=(HistoryWrite&&) = delete;

  HistoryUse& use() { return use_; }
  // The marks the store keeps, to be changed with this write; none when they are not the file's.
  MarkMap* marks_to_change() { return marks_current_ ? use_.store().marks_cache().to_change() : nullptr; }
  // Commits, copies the log into the file (another program's read may leave it there: the write
  // stands) and ends the use.
  Result<Unit, StoreError> commit();

 private:
  HistoryWrite(HistoryUse use, sql::Transaction transaction)
      : use_(std::move(use)), transaction_(std::move(transaction)) {}

  HistoryUse use_;
  sql::Transaction transaction_;  // declared after the use: rolled back before it closes
  bool marks_current_ = false;
  FileIdentity file_;  // the file written, as found under the write lock
};

}  // namespace halvex
