/*
 * Starts a thread with a chosen stack size and joins it, and counts the processors in this
 * process's affinity mask.
 */
#include "core/platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace halvex::platform {

namespace {
// Lives on the caller's stack: it stays valid for the thread's whole run because
// run_on_thread_and_join joins before it returns.
struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}
}  // namespace

Result<Unit, OsError> run_on_thread_and_join(const std::string& name, size_t stack_bytes, std::function<void()> body) {
  ThreadStart start{name, std::move(body)};
  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return err(OsError{rc});
  int rc = ::pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // A failed stack-size call skips creation and reports its own code; the attribute is destroyed
  // on both paths.
  if (rc == 0) rc = ::pthread_create(&thread, &attr, thread_main, &start);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) return err(OsError{rc});
  ::pthread_join(thread, nullptr);
  return Unit{};
}

unsigned usable_processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may answer 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace halvex::platform
