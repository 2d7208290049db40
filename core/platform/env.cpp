#include "core/platform/env.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_set>
#include <pwd.h>
#include <sys/stat.h>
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

std::vector<std::string> account_homes(size_t cap) {
  // The database's walk is one per process (setpwent, getpwent_r, endpwent): two deletes
  // starting at once must not share it.
  static std::mutex walk;
  const std::lock_guard lock(walk);
  constexpr size_t kMaxEntryBuffer = 1 << 20;
  std::vector<std::string> homes;
  std::unordered_set<std::string> seen;
  std::vector<char> buf(4096);
  ::setpwent();
  while (homes.size() < cap) {
    struct passwd pw;
    struct passwd* found = nullptr;
    const int error = ::getpwent_r(&pw, buf.data(), buf.size(), &found);
    if (error == ERANGE && buf.size() < kMaxEntryBuffer) {
      buf.resize(buf.size() * 2);  // the same entry is read again
      continue;
    }
    if (error != 0 || found == nullptr) break;
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/') continue;
    std::string home(found->pw_dir);
    if (seen.insert(home).second) homes.push_back(std::move(home));
  }
  ::endpwent();
  return homes;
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

namespace {

constexpr size_t kUserDirsCap = 64 * 1024;

std::string_view without_leading_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A setting's name: XDG_<NAME>_DIR, NAME of capitals, digits and underscores.
bool user_dir_name(std::string_view name) {
  if (!name.starts_with("XDG_") || !name.ends_with("_DIR") || name.size() <= 8) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The folder one line sets, when it is a setting of the form the XDG rules allow.
std::optional<std::string> user_folder_of(std::string_view line, std::string_view home) {
  line = without_leading_blanks(line);
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, eq);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (!user_dir_name(name)) return std::nullopt;
  std::string_view value = without_leading_blanks(line.substr(eq + 1));
  if (!value.starts_with('"')) return std::nullopt;
  value.remove_prefix(1);
  // The form is judged on the value as written, before a backslash is read.
  std::string out;
  if (value.starts_with("$HOME/") || value.starts_with("$HOME\"")) {
    if (home.empty()) return std::nullopt;
    out = home;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out == "/") out.clear();  // "/" then "/Documents", not "//Documents"
    value.remove_prefix(5);
  } else if (!value.starts_with('/')) {
    return std::nullopt;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') return out.find('\0') == std::string::npos ? std::optional(std::move(out)) : std::nullopt;
    if (c == '\\' && i + 1 < value.size()) c = value[++i];
    out += c;
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::vector<std::string> user_folders_in(std::string_view text, std::string_view home) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    if (auto folder = user_folder_of(text.substr(0, end), home)) out.push_back(std::move(*folder));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return out;
}

std::vector<std::string> user_folders_at(const std::string& settings, const std::string& home) {
  // Anyone may have put something there: a FIFO must not hold every deletion up, and a device
  // is not even opened.
  const std::string path = join_path(settings, "user-dirs.dirs");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  auto file = open_regular_file(path);
  if (!file) return {};
  std::string text(kUserDirsCap, '\0');
  auto got = read_at(*file, 0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  if (!got) return {};
  text.resize(*got);
  return user_folders_in(text, home);
}

}  // namespace halvex::platform
