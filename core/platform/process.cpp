#include "core/platform/process.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

Result<std::optional<uint32_t>, OsError> run_for(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  auto pid = spawn(argv);
  if (!pid) return err(pid.error());
  // A thread of its own reaps the program whenever it ends; this call stops listening at the
  // limit, and the thread keeps what it shares with it alive until then.
  struct Ending {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Result<int, OsError>> status;
  };
  auto ending = std::make_shared<Ending>();
  std::thread([ending, p = *pid] {
    auto status = wait_for(p);
    std::lock_guard lock(ending->mutex);
    ending->status.emplace(std::move(status));
    ending->ended.notify_all();
  }).detach();
  std::unique_lock lock(ending->mutex);
  if (!ending->ended.wait_for(lock, limit, [&] { return ending->status.has_value(); })) return std::optional<uint32_t>{};
  if (!*ending->status) return err(ending->status->error());
  return std::optional<uint32_t>{exit_code(ending->status->value())};
}

bool program_exists(const std::string& name) {
  auto executable_file = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return executable_file(name);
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
    if (executable_file((folder.empty() ? std::string(".") : std::string(folder)) + "/" + name)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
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
