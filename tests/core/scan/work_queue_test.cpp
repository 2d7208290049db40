#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/scan/work_queue.h"

using namespace halvex;
using namespace std::chrono_literals;

TEST(WorkQueue, SharesTheOldestHalfOldestFirstAndEndsWhenTheLastThreadIsIdle) {
  WorkQueue<int> queue(0);
  ASSERT_TRUE(queue.join());
  std::vector<int> mine;
  ASSERT_TRUE(queue.take(mine));
  EXPECT_EQ(mine, std::vector<int>{0});
  EXPECT_FALSE(queue.wanted());

  mine = {1, 2, 3, 4, 5};  // 1 was pushed first: nearest the root
  queue.share(mine);
  EXPECT_EQ(mine, (std::vector<int>{3, 4, 5}));
  std::vector<int> taken;
  while (queue.take(taken)) {
  }
  EXPECT_EQ(taken, (std::vector<int>{1, 2}));
  EXPECT_TRUE(queue.wait_done(0ms));
  EXPECT_FALSE(queue.join()) << "no thread starts once the work is done";
}

TEST(WorkQueue, EveryTaskIsTakenOnceAndEveryThreadEnds) {
  WorkQueue<int> queue(0);
  ASSERT_TRUE(queue.join());
  ASSERT_TRUE(queue.join());
  std::vector<int> mine;
  ASSERT_TRUE(queue.take(mine));  // the first task; 1 to 6 stand for what it found

  // Each thread works its own stack and takes again when it runs dry.
  auto drain = [&queue](std::vector<int>& stack, std::vector<int>& done) {
    for (;;) {
      if (stack.empty() && !queue.take(stack)) return;
      done.push_back(stack.back());
      stack.pop_back();
    }
  };
  std::vector<int> other_stack, other_done, own_done;
  std::thread other([&] { drain(other_stack, other_done); });
  mine = {1, 2, 3, 4, 5, 6};
  queue.share(mine);
  drain(mine, own_done);
  other.join();

  EXPECT_TRUE(queue.wait_done(0ms));
  std::vector<int> all = own_done;
  all.insert(all.end(), other_done.begin(), other_done.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(WorkQueue, AThreadThatNeverStartedDoesNotKeepTheIdleOnesWaiting) {
  WorkQueue<int> queue(0);
  ASSERT_TRUE(queue.join());
  ASSERT_TRUE(queue.join());  // this one will fail to start
  bool ended = false;
  std::thread worker([&] {
    std::vector<int> mine;
    while (queue.take(mine)) mine.clear();
    ended = true;
  });
  while (!queue.wanted()) std::this_thread::yield();  // the worker is idle, waiting for a share
  queue.leave();
  worker.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(queue.wait_done(0ms));
}
