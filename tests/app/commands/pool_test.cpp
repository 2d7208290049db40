#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <set>
#include <stdexcept>

#include "app/commands/blocking_pool.h"
#include "app/commands/progress_channel.h"

using namespace halvex;
using namespace halvex::commands;

namespace {
// Collects the outcome of one run_blocking call.
struct Outcome {
  std::promise<CommandResult> promise;
  std::future<CommandResult> future = promise.get_future();
  std::function<void(CommandResult)> done() {
    return [this](CommandResult r) { promise.set_value(std::move(r)); };
  }
};
}  // namespace

TEST(BlockingPool, EveryTaskGetsAThreadOfItsOwnAndIdleThreadsAreReused) {
  BlockingPool pool;
  constexpr int kTasks = 6;
  std::latch all_running(kTasks);  // passes only when every task runs at the same time
  std::vector<Outcome> outcomes(kTasks);
  for (auto& o : outcomes)
    run_blocking(pool, [&all_running] {
      all_running.arrive_and_wait();
      return CommandResult(std::string("ok"));
    }, o.done());
  for (auto& o : outcomes) EXPECT_EQ(o.future.get().value(), "ok");
  EXPECT_EQ(pool.thread_count(), static_cast<size_t>(kTasks));

  Outcome again;
  run_blocking(pool, [] { return CommandResult(std::string("again")); }, again.done());
  EXPECT_EQ(again.future.get().value(), "again");
  EXPECT_EQ(pool.thread_count(), static_cast<size_t>(kTasks));
}

TEST(BlockingPool, ThrowingBodiesAreAnsweredWithTheTaskId) {
  BlockingPool pool;
  Outcome with_message, without_message, failed;
  run_blocking(pool, []() -> CommandResult { throw std::runtime_error("boom \"x\"\n"); }, with_message.done());
  const std::string text = with_message.future.get().error();
  run_blocking(pool, []() -> CommandResult { throw 42; }, without_message.done());
  run_blocking(pool, [] { return CommandResult(err(std::string("No scan loaded. Run a scan first."))); }, failed.done());

  EXPECT_TRUE(text.starts_with("task ")) << text;
  EXPECT_TRUE(text.ends_with(" panicked with message \"boom \\\"x\\\"\\n\"")) << text;
  const uint64_t first_id = std::stoull(text.substr(5));
  EXPECT_GT(first_id, 0u);
  EXPECT_EQ(without_message.future.get().error(), "task " + std::to_string(first_id + 1) + " panicked");
  EXPECT_EQ(failed.future.get().error(), "No scan loaded. Run a scan first.");
}

TEST(BlockingPool, TasksThatNeverRanAreCancelledAtShutdown) {
  Outcome blocked, queued;
  std::promise<void> release;
  std::thread releaser;
  {
    BlockingPool pool(1);
    std::latch started(1);
    run_blocking(pool, [&] {
      started.count_down();
      release.get_future().wait();
      return CommandResult(std::string("first"));
    }, blocked.done());
    started.wait();
    run_blocking(pool, [] { return CommandResult(std::string("never")); }, queued.done());
    // The pool's one thread is held by the first task, so the second can only wait.
    EXPECT_EQ(queued.future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The running task is let go only once the queued one has been answered: while it runs, the
    // queued one cannot start, so that answer can only be the shutdown's. (A pool that never
    // answers it lets the running task go after a minute, to fail below instead of hanging.)
    releaser = std::thread([&] {
      queued.future.wait_for(std::chrono::minutes(1));
      release.set_value();
    });
  }  // the pool cancels the queued task, then waits for the running one
  releaser.join();
  EXPECT_EQ(queued.future.get().error(), "task 2 was cancelled");
  EXPECT_EQ(blocked.future.get().value(), "first");
}

TEST(ProgressChannel, NumbersMessagesAndEndsAfterTheLastHolder) {
  std::vector<std::pair<uint32_t, std::string>> deliveries;
  std::mutex mutex;
  ChannelSink sink = [&](uint32_t id, std::string json) {
    std::lock_guard lock(mutex);
    deliveries.emplace_back(id, std::move(json));
  };
  {
    auto channel = std::make_shared<ProgressChannel>(9, sink);
    auto callback_copy = channel;
    channel->send(R"({"a":1})");
    channel.reset();
    EXPECT_EQ(deliveries.size(), 1u);  // still held by the callback: no end yet
    callback_copy->send(R"({"a":2})");
  }
  ASSERT_EQ(deliveries.size(), 3u);
  EXPECT_EQ(deliveries[0], std::make_pair(9u, std::string(R"({"index":0,"message":{"a":1}})")));
  EXPECT_EQ(deliveries[1], std::make_pair(9u, std::string(R"({"index":1,"message":{"a":2}})")));
  EXPECT_EQ(deliveries[2], std::make_pair(9u, std::string(R"({"index":2,"end":true})")));
}

TEST(ProgressChannel, FailingSinkNeverFailsTheSenderAndConcurrentSendsStayWholeAndNumbered) {
  int calls = 0;
  {
    ProgressChannel broken(1, [&](uint32_t, std::string) {
      ++calls;
      throw std::runtime_error("page gone");
    });
    broken.send("{}");
    broken.send("{}");
  }
  EXPECT_EQ(calls, 3);

  std::vector<std::string> got;
  {
    ProgressChannel channel(2, [&](uint32_t, std::string json) { got.push_back(std::move(json)); });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
      senders.emplace_back([&] {
        for (int i = 0; i < 100; ++i) channel.send(R"({"x":1})");
      });
    for (auto& s : senders) s.join();
  }
  ASSERT_EQ(got.size(), 401u);
  for (size_t i = 0; i < 400; ++i) EXPECT_EQ(got[i], "{\"index\":" + std::to_string(i) + ",\"message\":{\"x\":1}}");
  EXPECT_EQ(got.back(), R"({"index":400,"end":true})");
}
