#pragma once
// Work that must run on the GTK thread (web view calls, dialogs, replies to the page),
// posted from any thread and run in posting order by the GTK main loop.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace halvex::shell {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  // Runs `task` on the GTK thread, after every task posted before it. False, with the
  // task dropped, once the queue is closed.
  bool post(std::function<void()> task);
  // Called on the GTK thread when the loop ends: pending and later tasks are dropped.
  void close();

  static std::shared_ptr<MainQueue> create() { return std::shared_ptr<MainQueue>(new MainQueue()); }

 private:
  MainQueue() = default;
  static int pump(void* self);  // a GSourceFunc

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace halvex::shell
