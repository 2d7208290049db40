#include "core/platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvex::platform {

namespace {
// argv as exec takes it: pointers into the strings, then a null.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

Result<pid_t, OsError> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return err(OsError{EINVAL});
  std::vector<char*> args = c_args(argv);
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

uint32_t exit_code(int status) {
  if (WIFSIGNALED(status)) return static_cast<uint32_t>(128 + WTERMSIG(status));
  return static_cast<uint32_t>(WEXITSTATUS(status));
}
}  // namespace

Result<uint32_t, OsError> run_and_wait(const std::vector<std::string>& argv) {
  auto pid = spawn(argv);
  if (!pid) return err(pid.error());
  auto status = wait_for(*pid);
  if (!status) return err(status.error());
  return exit_code(*status);
}

namespace {
// Where the shell would find the program `name`, as program_exists describes it.
std::optional<std::string> find_program(const std::string& name) {
  auto executable_file = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) return executable_file(name) ? std::optional(name) : std::nullopt;
  std::string path;
  if (const char* value = std::getenv("PATH")) {
    path = value;
  } else {
    path.resize(::confstr(_CS_PATH, nullptr, 0));
    ::confstr(_CS_PATH, path.data(), path.size());
    path.resize(std::string_view(path.c_str()).size());
  }
  std::string_view rest = path;
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry is the current folder, as for the shell.
    std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
    if (executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}
}  // namespace

bool program_exists(const std::string& name) { return find_program(name).has_value(); }

Result<Unit, OsError> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return err(OsError{EINVAL});
  const auto program = find_program(argv[0]);
  if (!program) return err(OsError{ENOENT});
  std::vector<char*> args = c_args(argv);
  // The program is started by a short-lived middle process, which ends at once and is reaped
  // here; the program then belongs to the system's reaper, so nothing here waits for it, not
  // even a thread. The pipe says whether it started: the exec closes it, a failure writes errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return err(last_os_error());
  const pid_t middle = ::fork();
  if (middle == 0) {
    // A copy of a threaded process: only calls that are safe after fork from here on.
    ::close(report[0]);
    const pid_t child = ::fork();
    if (child == 0) ::execve(program->c_str(), args.data(), environ);
    if (child > 0) ::_exit(0);
    const int code = errno;
    (void)!::write(report[1], &code, sizeof code);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (middle < 0) {
    ::close(report[0]);
    return err(OsError{fork_error});
  }
  (void)wait_for(middle);
  int code = 0;
  ssize_t got = 0;
  while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) return err(OsError{code});
  return Unit{};
}

long blocks_read() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_inblock;
}

}  // namespace halvex::platform
