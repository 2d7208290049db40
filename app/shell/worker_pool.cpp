/*
 * post starts threads on demand, and they never retire. Each thread loops in work, taking tasks
 * under the shared mutex and running them unlocked. The destructor wakes every thread, and each
 * drains the queue before it returns and is joined.
 */
#include "app/shell/worker_pool.h"

namespace halvex::shell {

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // idle_ counts waiting threads. When they cover every queued task, one is woken; otherwise a new
  // thread starts.
  if (idle_ >= tasks_.size()) {
    ready_.notify_one();
    return;
  }
  threads_.emplace_back([this] { work(); });
}

size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;  // stopping, nothing left
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    // Destroys the task's captures before the lock is taken again.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace halvex::shell
