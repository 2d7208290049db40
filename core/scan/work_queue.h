#pragma once
// How the walk's threads share their work. Each thread keeps its own stack of tasks (depth
// first, no locking) and hands the older half of it, the tasks nearest the root, to a shared
// list only while another thread is idle; idle threads sleep on a condition variable. The work
// is done when every thread is idle and nothing is shared.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <vector>

namespace halvex {

template <class Task>
class WorkQueue {
 public:
  // Shares `first`, for the first thread to take.
  explicit WorkQueue(Task first) { shared_.push_back(first); }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Counts one more thread taking part, before it starts; false when the work is done already.
  bool join() {
    std::lock_guard lock(mutex_);
    if (done_) return false;
    ++threads_;
    return true;
  }

  // Undoes join() for a thread that could not be started: the work goes on with the threads
  // it has, which may all be idle by now.
  void leave() {
    std::lock_guard lock(mutex_);
    if (--threads_ > 0 && idle_ == threads_ && shared_.empty()) finish();
  }

  // Whether a thread is idle, waiting for a share. Read after every task, without the lock.
  bool wanted() const { return idle_hint_.load(std::memory_order_relaxed) > 0; }

  // Takes a task from the shared list into `mine`, sleeping while the list is empty; false
  // when the work is done.
  bool take(std::vector<Task>& mine) {
    std::unique_lock lock(mutex_);
    if (shared_.empty()) {
      idle_hint_.store(++idle_, std::memory_order_relaxed);
      if (idle_ == threads_) {
        finish();
        return false;
      }
      wake_.wait(lock, [this] { return done_ || !shared_.empty(); });
      if (done_) return false;
      idle_hint_.store(--idle_, std::memory_order_relaxed);
    }
    mine.push_back(shared_.back());
    shared_.pop_back();
    return true;
  }

  // Moves the older half of `mine` to the shared list, the oldest (nearest the root, so the
  // largest share of work) last, where idle threads take first.
  void share(std::vector<Task>& mine) {
    const size_t half = mine.size() / 2;
    const auto split = mine.begin() + static_cast<std::ptrdiff_t>(half);
    {
      std::lock_guard lock(mutex_);
      shared_.insert(shared_.end(), std::make_reverse_iterator(split), mine.rend());
    }
    mine.erase(mine.begin(), split);
    for (size_t i = 0; i < half; ++i) wake_.notify_one();
  }

  // Waits up to `timeout` for the work to be done; true when it is.
  template <class Rep, class Period>
  bool wait_done(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, timeout, [this] { return done_; });
  }

 private:
  // Called with the lock held, when no task is left anywhere.
  void finish() {
    done_ = true;
    wake_.notify_all();
    finished_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;      // work was shared, or the work is done
  std::condition_variable finished_;  // the work is done
  std::vector<Task> shared_;
  unsigned threads_ = 0;  // threads joined and not left
  unsigned idle_ = 0;
  bool done_ = false;
  // idle_, read without the lock after every task: on a line of its own, away from the lock
  // and the shared list that idle and sharing threads write.
  alignas(64) std::atomic<unsigned> idle_hint_{0};
};

}  // namespace halvex
