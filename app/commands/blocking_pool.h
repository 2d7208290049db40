#pragma once
// The pool the long commands run on: every task gets a thread of its own, the pool starts
// threads as calls need them (up to a limit, beyond which tasks wait) and keeps idle ones
// for later calls.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

namespace halvex::commands {

class BlockingPool {
 public:
  struct Task {
    std::function<void(uint64_t task_id)> run;
    // Called instead of `run` for a task that never started because the pool shut down.
    std::function<void(uint64_t task_id)> cancelled;
  };

  explicit BlockingPool(size_t max_threads = 512) : max_threads_(max_threads) {}
  // Cancels the tasks that have not started and waits for the running ones.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the task; answers its id (positive, unique for this pool).
  uint64_t spawn(Task task);

  size_t thread_count() const;

 private:
  struct Queued {
    uint64_t id;
    Task task;
  };
  void work();

  const size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  uint64_t next_id_ = 1;
  bool stopping_ = false;
};

// What a long command's body gives: the answer's JSON text, or the message of a failure.
using CommandResult = Result<std::string, std::string>;

// Runs `body` as one task on the pool and hands its outcome to `done`, on the pool's
// thread, once the body and everything it captured are gone. A body that throws is
// answered "task {id} panicked with message {message}" (the message quoted) or, without a
// message, "task {id} panicked"; one that never ran, "task {id} was cancelled".
void run_blocking(BlockingPool& pool, std::function<CommandResult()> body,
                  std::function<void(CommandResult)> done);

}  // namespace halvex::commands
