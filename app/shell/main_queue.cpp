#include "app/shell/main_queue.h"

#include <glib.h>

namespace halvex::shell {

namespace {
// Keeps the queue alive while an idle source points at it.
struct PumpRef {
  std::shared_ptr<MainQueue> queue;
};
}  // namespace

bool MainQueue::post(std::function<void()> task) {
  std::function<void()> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      dropped = std::move(task);
      return false;
    }
    tasks_.push_back(std::move(task));
    if (scheduled_) return true;
    scheduled_ = true;
  }
  // Always through an idle source, never inline, so a task posted on the GTK thread still
  // runs after the callback that posted it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT, [](gpointer data) { return static_cast<gboolean>(pump(data)); },
      new PumpRef{shared_from_this()}, [](gpointer data) { delete static_cast<PumpRef*>(data); });
  return true;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(tasks_);
}

int MainQueue::pump(void* data) {
  MainQueue& self = *static_cast<PumpRef*>(data)->queue;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(self.mutex_);
      if (self.tasks_.empty() || self.closed_) {
        self.scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(self.tasks_.front());
      self.tasks_.pop_front();
    }
    task();
  }
}

}  // namespace halvex::shell
