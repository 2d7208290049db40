#include "core/platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace halvex::platform {

namespace {
Result<pid_t, OsError> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return err(OsError{EINVAL});
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return err(OsError{rc});
  return pid;
}

Result<int, OsError> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return err(last_os_error());
  }
  return status;
}
}  // namespace

Result<uint32_t, OsError> run_and_wait(const std::vector<std::string>& argv) {
  auto pid = spawn(argv);
  if (!pid) return err(pid.error());
  auto status = wait_for(*pid);
  if (!status) return err(status.error());
  if (WIFSIGNALED(*status)) return static_cast<uint32_t>(128 + WTERMSIG(*status));
  return static_cast<uint32_t>(WEXITSTATUS(*status));
}

Result<Unit, OsError> spawn_detached(const std::vector<std::string>& argv) {
  auto pid = spawn(argv);
  if (!pid) return err(pid.error());
  std::thread([p = *pid] { (void)wait_for(p); }).detach();
  return Unit{};
}

long blocks_read() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_inblock;
}

}  // namespace halvex::platform
