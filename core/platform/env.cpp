#include "core/platform/env.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "core/platform/fs.h"

extern char** environ;

namespace halvex::platform {

std::vector<std::pair<std::string, std::string>> environment_block() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq == nullptr) continue;
    out.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return out;
}

std::optional<std::string> env_var(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> profile_dir() {
  if (auto home = env_var("HOME"); home && !home->empty()) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

namespace {
// An XDG base folder: the variable when it holds an absolute path, else profile + fallback.
std::optional<std::string> xdg_dir(const char* var, const char* fallback) {
  if (auto v = env_var(var); v && !v->empty() && (*v)[0] == '/') return v;
  auto home = profile_dir();
  if (!home) return std::nullopt;
  return join_path(*home, fallback);
}
}  // namespace

std::optional<std::string> roaming_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<std::string> local_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

}  // namespace halvex::platform
