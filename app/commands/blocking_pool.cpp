/*
 * Runs queued tasks on worker threads that share one mutex, queue and condition variable. spawn
 * either wakes an idle worker or, while below max_threads_, starts a new one; otherwise the task
 * waits until a running worker loops back. Each worker in work() counts itself idle while waiting
 * and runs tasks outside the lock. The destructor stops the pool, cancels what was never taken and
 * joins the workers. run_blocking wraps a body and a done callback into a Task whose run and
 * cancel paths both drop the body before calling done.
 */
#include "app/commands/blocking_pool.h"

#include <exception>
#include <fmt/format.h>
#include <memory>
#include <optional>

#include "app/commands/arg_text.h"

namespace halvex::commands {

BlockingPool::~BlockingPool() {
  std::deque<Queued> never_started;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The queue is taken under the lock, and the cancelled callbacks then run outside it, on the
    // thread running the destructor. Workers still running finish their task, find the queue empty
    // and return.
    never_started.swap(queue_);
  }
  wake_.notify_all();
  for (auto& queued : never_started)
    if (queued.task.cancelled) queued.task.cancelled(queued.id);
  for (auto& thread : threads_) thread.join();
}

uint64_t BlockingPool::spawn(Task task) {
  std::lock_guard lock(mutex_);
  const uint64_t id = next_id_++;
  queue_.push_back({id, std::move(task)});
  // A waiting worker is woken only when the idle workers cover every queued task. With 2 idle and
  // 2 queued, one is notified; with 1 idle and 2 queued, a thread is started if below the limit.
  if (idle_ >= queue_.size())
    wake_.notify_one();
  else if (threads_.size() < max_threads_)
    threads_.emplace_back([this] { work(); });
  return id;
}

size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping
    Queued job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job.task.run(job.id);
    } catch (...) {
      // a task reports its own outcome; nothing may escape a pool thread
    }
    job.task = {};  // release the task's captures outside the lock
    lock.lock();
  }
}

namespace {
std::string panic_text(uint64_t task_id, std::exception_ptr failure) {
  try {
    // The failure is rethrown so a std::exception's message can be read and quoted. Any other
    // thrown value yields the text without a message.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return fmt::format("task {} panicked with message {}", task_id, debug_quoted(e.what()));
  } catch (...) {
    return fmt::format("task {} panicked", task_id);
  }
}
}  // namespace

void run_blocking(BlockingPool& pool, std::function<CommandResult()> body, std::function<void(CommandResult)> done) {
  // One owner for the body and the answer, shared by the two ways the task can end.
  struct Frame {
    std::function<CommandResult()> body;
    std::function<void(CommandResult)> done;
  };
  // Shared, so whichever of run or cancelled is invoked finds the same body and done.
  auto frame = std::make_shared<Frame>(Frame{std::move(body), std::move(done)});
  pool.spawn({
      .run =
          [frame](uint64_t task_id) {
            // Optional because the outcome is set inside either branch of the try.
            std::optional<CommandResult> outcome;
            try {
              outcome.emplace(frame->body());
            } catch (...) {
              outcome.emplace(err(panic_text(task_id, std::current_exception())));
            }
            frame->body = nullptr;  // its channel ends before the answer goes out
            frame->done(std::move(*outcome));
          },
      .cancelled =
          [frame](uint64_t task_id) {
            frame->body = nullptr;
            frame->done(err(fmt::format("task {} was cancelled", task_id)));
          },
  });
}

}  // namespace halvex::commands
