/*
 * Runs a test body in a forked child that has its own mount namespace, with every mount below /
 * made private, so the body's bind and tmpfs mounts stay in the child. The child sends the body's
 * answer through a pipe; the parent reads it until end of file, reaps the child and turns its exit
 * status into the final answer.
 */
#include "support/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

#include "core/platform/fs.h"

namespace halvex::test {

namespace {

// Exit status the child uses only when it cannot get a private namespace; the parent turns it into
// kCannotMount.
constexpr int kNoNamespace = 77;

void write_all(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // On a write error the rest is dropped, so the parent gets a truncated answer.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string run_with_private_mounts(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return std::string(kCannotMount);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  platform::Fd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    read_end = platform::Fd();
    // MS_PRIVATE with MS_REC keeps the child's mounts from spreading to peers outside; failing
    // either step exits with kNoNamespace.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      ::_exit(kNoNamespace);
    std::string answer;
    try {
      answer = body();
    } catch (const std::exception& e) {
      answer = std::string("threw: ") + e.what();
    }
    write_all(write_end.get(), answer);
    ::_exit(0);
  }
  // Closing the parent's write end lets read see end of file once the child exits; while any write
  // end stays open the loop would not end.
  write_end = platform::Fd();
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  read_end = platform::Fd();
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "the child did not end normally";
  if (WEXITSTATUS(status) == kNoNamespace) return std::string(kCannotMount);
  return answer;
}

bool bind_mount(const std::string& from, const std::string& onto) {
  return ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool mount_tmpfs(const std::string& onto) { return ::mount("none", onto.c_str(), "tmpfs", 0, "size=16m") == 0; }

bool unmount(const std::string& path) { return ::umount2(path.c_str(), 0) == 0; }

}  // namespace halvex::test
