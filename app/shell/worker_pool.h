#pragma once
// Threads that take the page's calls off the GTK thread. It grows by one thread whenever
// every thread is busy, so a call that waits for a lock never holds up another call.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace halvex::shell {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Runs what was posted, then joins every thread.
  ~WorkerPool();

  void post(std::function<void()> task);
  size_t thread_count() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace halvex::shell
