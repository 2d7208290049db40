// Write transactions of the history, with the rewriting of keys an earlier version left.
#include "core/store/write.h"

#include <fmt/format.h>

#include "core/store/rekey.h"

namespace halvex {

Result<HistoryWrite, StoreError> HistoryWrite::begin(Store& store) {
  auto use = store.open_use();
  if (!use) return err(use.error());
  auto transaction = sql::Transaction::begin_immediate(use->handle());
  if (!transaction) return err(transaction.error());
  HistoryWrite write(std::move(use).value(), std::move(transaction).value());
  // Under the write lock no other program commits: what `stat` sees now stays until our commit.
  const HistoryLook now = look_at_history(store.path());
  if (now.file) write.file_ = *now.file;
  write.marks_current_ = store.marks_cache().current(now);
  if (!write.marks_current_) store.marks_cache().forget();
  if (store.keys_made_at() != now) {
    store.keys_made_at().reset();
    if (auto done = rekey_held_rows(write.use_.handle()); !done) return err(done.error());
  }
  return write;
}

Result<Unit, StoreError> HistoryWrite::commit() {
  Store& store = use_.store();
  if (auto done = transaction_.commit(); !done) return done;
  // Closed here unless a reader keeps the write in the log: its connection then stays open.
  if (auto closed = store.waiting_log().after_commit(use_.release(), file_); !closed) {
    store.note(fmt::format("the history's write-ahead log could not be emptied ({}); what is written stays there "
                           "until no other program reads the history",
                           closed.error().text()));
  }
  // Once closed, as the next use will find it (the last connection to close removes the log).
  const HistoryLook after = look_at_history(store.path());
  store.keys_made_at() = after;
  if (marks_current_) store.marks_cache().written(after);
  return Unit{};
}

}  // namespace halvex
