// The ordered queue that carries answers and deliveries onto the GTK (GLib main) thread.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/shell/main_queue.h"

namespace halvex::shell {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until `done` or a time limit.
void spin_until(const std::function<bool()>& done) {
  // The time limit makes a lost task fail the test instead of hanging it. Iterating with FALSE
  // never blocks, so done() is rechecked after each pass.
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < limit) g_main_context_iteration(nullptr, FALSE);
}

// Four threads post 200 tasks each, and the tasks run only while this thread iterates the main
// context. next[t] checks the order within each thread; how the threads interleave is not checked.
TEST(MainQueue, TasksFromManyThreadsRunOnTheLoopThreadInPostingOrderPerThread) {
  auto queue = MainQueue::create();
  std::mutex mutex;
  std::vector<std::pair<int, int>> seen;  // (thread, sequence)
  std::atomic<bool> wrong_thread = false;
  const auto loop_thread = std::this_thread::get_id();
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        queue->post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) wrong_thread = true;
          std::lock_guard lock(mutex);
          seen.emplace_back(t, i);
        });
    });
  for (auto& p : posters) p.join();
  spin_until([&] {
    std::lock_guard lock(mutex);
    return seen.size() == 800;
  });
  ASSERT_EQ(seen.size(), 800u);
  EXPECT_FALSE(wrong_thread);
  int next[4] = {0, 0, 0, 0};
  for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++) << "thread " << t;
}

// A task posted from inside a running task is queued, not run at once, so the outer task pushes 1
// before the inner one pushes 2.
TEST(MainQueue, APostFromTheLoopThreadRunsLaterNotInline) {
  auto queue = MainQueue::create();
  std::vector<int> order;
  queue->post([&] {
    queue->post([&] { order.push_back(2); });
    order.push_back(1);
  });
  spin_until([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// post returns true while the queue is open and false after close. A task posted before close is
// also dropped and never runs.
TEST(MainQueue, ClosingDropsPendingAndLaterTasks) {
  auto queue = MainQueue::create();
  bool ran = false;
  EXPECT_TRUE(queue->post([&] { ran = true; }));
  queue->close();
  EXPECT_FALSE(queue->post([&] { ran = true; }));
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace halvex::shell
