/*
 * Runs one batch of removals at a time. remove_files publishes the batch under the mutex, then
 * helper threads woken through `work_` and the calling thread claim names by bumping `next_` in
 * take_part. The caller then waits on `idle_` until `running_` drops to zero before clearing the
 * batch. Each removal writes only its own slot of the error vector, and does so outside the lock.
 */
#include "core/delete/removal_pool.h"

#include <algorithm>
#include <system_error>

#include "core/platform/thread.h"

namespace halvex {

RemovalPool::~RemovalPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void RemovalPool::start_helpers() {
  started_ = true;
  // For example, 4 usable processors give min(4, 8) - 1 = 3 helpers.
  const unsigned helpers = std::min(platform::usable_processors(), kRemovalsInFlight) - 1;
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back([this] { helper(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers: the calling thread does the rest
    }
  }
}

void RemovalPool::helper() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return closing_ || (batch_ && next_ < batch_->names->size()); });
    if (closing_) return;
    take_part(lock);
  }
}

void RemovalPool::take_part(std::unique_lock<std::mutex>& lock) {
  while (batch_ && next_ < batch_->names->size()) {
    const size_t i = next_++;
    // The batch is copied while locked, so the removal never reads `batch_`, which remove_files
    // resets once the batch ends.
    const Batch batch = *batch_;
    ++running_;
    lock.unlock();
    auto removed = platform::remove_file_at(*batch.dir, (*batch.names)[i]);
    if (!removed) (*batch.errors)[i] = removed.error();
    lock.lock();
    if (--running_ == 0) idle_.notify_all();
  }
}

std::vector<std::optional<platform::OsError>> RemovalPool::remove_files(const platform::Fd& dir,
                                                                         const std::vector<std::string>& names) {
  std::vector<std::optional<platform::OsError>> errors(names.size());
  // Calls with one name or none never start helpers; the caller alone does the work.
  if (names.size() > 1 && !started_) start_helpers();
  std::unique_lock lock(mutex_);
  batch_ = Batch{&dir, &names, &errors};
  next_ = 0;
  lock.unlock();
  if (names.size() > 1) work_.notify_all();
  lock.lock();
  take_part(lock);
  // Every name is claimed; the removals still running end before the batch does.
  idle_.wait(lock, [&] { return running_ == 0; });
  batch_.reset();
  return errors;
}

}  // namespace halvex
