/*
 * Forks a child that runs one function, linked to the test by two close-on-exec pipes, one per
 * direction, so either side can send or wait for single characters; the test side reaps the child,
 * killing it first if it still runs.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvex::test {

ChildProcess::ChildProcess(const std::function<int(ChildProcess& self)>& body) {
  int down[2];  // test -> child
  int up[2];    // child -> test
  if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  // The child leaves by _exit, so no destructors or exit handlers of the forked test process run
  // in it.
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    from_other_ = down[0];
    to_other_ = up[1];
    ::_exit(body(*this));
  }
  ::close(down[0]);
  ::close(up[1]);
  from_other_ = up[0];
  to_other_ = down[1];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (from_other_ >= 0) ::close(from_other_);
  if (to_other_ >= 0) ::close(to_other_);
}

void ChildProcess::say(char c) const {
  if (::write(to_other_, &c, 1) != 1) return;  // the other side has ended: it hears nothing more
}

char ChildProcess::hear() const {
  char c = '\0';
  if (::read(from_other_, &c, 1) != 1) return '\0';
  return c;
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  waited_ = true;
  int status = 0;
  if (::waitpid(pid_, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace halvex::test
