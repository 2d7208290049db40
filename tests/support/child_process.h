#pragma once
// Another process of the test: a forked child that runs one function and talks with the test
// one character at a time, so that each side waits for the other's step, never for a time.
#include <sys/types.h>

#include <functional>

namespace halvex::test {

class ChildProcess {
 public:
  // Forks; the child runs `body` with this object (its own side of the pipes) and exits with
  // what it returns.
  explicit ChildProcess(const std::function<int(ChildProcess& self)>& body);
  // Waits for the child unless waited for already (killing it first when it still runs).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Either side: sends one character to the other one, or waits for the next one it sends
  // ('\0' once the other side has ended).
  void say(char c) const;
  char hear() const;

  // The test's side: the child's exit status, or -1 when a signal ended it.
  int wait();

 private:
  pid_t pid_ = -1;
  int from_other_ = -1;
  int to_other_ = -1;
  bool waited_ = false;
};

}  // namespace halvex::test
