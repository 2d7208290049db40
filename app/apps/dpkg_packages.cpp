#include "app/apps/dpkg_packages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "app/apps/desktop_entry.h"
#include "app/apps/file_text.h"
#include "core/platform/fs.h"
#include "core/text.h"

namespace halvex::apps {

namespace {

constexpr std::string_view kLauncherFolder = "/usr/share/applications/";
// Everything is read inside the system's root as dpkg sees it: a package's launcher may be a
// link to its real file elsewhere in the tree (/usr/lib/...), never out of it.
constexpr platform::InsideLinks kInRoot = platform::InsideLinks::rooted;

// The fields of one status record that the program list needs.
struct StatusRecord {
  std::string_view package, status, version, installed_size, architecture, multi_arch;
};

bool same_field(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Calls `each` with every record of a deb822 file (records separated by blank lines;
// continuation lines, which start with a space or tab, belong to fields not read here).
template <typename F>
void for_each_record(std::string_view text, F each) {
  StatusRecord record;
  bool any = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (trim(line).empty()) {
      if (any) each(record);
      record = {};
      any = false;
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view field = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    any = true;
    if (same_field(field, "Package")) record.package = value;
    else if (same_field(field, "Status")) record.status = value;
    else if (same_field(field, "Version")) record.version = value;
    else if (same_field(field, "Installed-Size")) record.installed_size = value;
    else if (same_field(field, "Architecture")) record.architecture = value;
    else if (same_field(field, "Multi-Arch")) record.multi_arch = value;
  }
  if (any) each(record);
}

// "<want> ok installed": the package's files are on the system and nothing is broken. The
// wanted state (install, hold, deinstall) does not change that.
bool installed(std::string_view status) {
  const size_t first = status.find(' ');
  if (first == std::string_view::npos) return false;
  return status.substr(first + 1) == "ok installed";
}

std::optional<uint32_t> parse_kib(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The launcher file names (directly in the launcher folder) that a package's file list holds.
std::vector<std::string> owned_launchers(std::string_view list) {
  std::vector<std::string> names;
  size_t pos = 0;
  while ((pos = list.find(kLauncherFolder, pos)) != std::string_view::npos) {
    const bool line_start = pos == 0 || list[pos - 1] == '\n';
    pos += kLauncherFolder.size();
    if (!line_start) continue;
    const size_t end = std::min(list.find('\n', pos), list.size());
    const std::string_view name = list.substr(pos, end - pos);
    if (name.size() > 8 && name.ends_with(".desktop") && name.find('/') == std::string_view::npos)
      names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The name of the package's first visible launcher in file-name order; a launcher whose name
// is empty or blank names nothing.
std::optional<std::string> launcher_name(const platform::Fd& root, std::string_view list) {
  const std::string folder(kLauncherFolder.substr(1));
  for (const auto& file : owned_launchers(list)) {
    auto entry = read_desktop_entry(root, folder + file, kInRoot);
    if (entry && entry->visible_application() && entry->name && !is_blank(*entry->name)) return entry->name;
  }
  return std::nullopt;
}

std::optional<std::string> read_list(const platform::Fd& root, std::string_view name) {
  return read_file_text(root, "var/lib/dpkg/info/" + std::string(name) + ".list", kInRoot, kPackageDatabaseCap);
}

}  // namespace

bool valid_package_name(std::string_view name) {
  if (name.size() < 2 || !std::isalnum(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

bool valid_architecture(std::string_view arch) {
  if (arch.empty() || arch.front() == '-') return false;
  return std::all_of(arch.begin(), arch.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::vector<UninstallEntry> read_dpkg_packages(const std::string& system_root) {
  std::vector<UninstallEntry> entries;
  auto root = platform::open_dir(system_root);
  if (!root) return entries;
  auto status = read_file_text(*root, "var/lib/dpkg/status", kInRoot, kPackageDatabaseCap);
  if (!status) return entries;

  for_each_record(*status, [&](const StatusRecord& r) {
    if (!installed(r.status)) return;
    // The name ends up in a file path and in a shell command: only dpkg's own spellings.
    if (!valid_package_name(r.package)) return;
    std::string key(r.package);
    // A package installable for several architectures at once is named with its own.
    if (r.multi_arch == "same") {
      if (!valid_architecture(r.architecture)) return;
      key += ':';
      key += r.architecture;
    }
    auto list = read_list(*root, key);
    if (!list && key.size() != r.package.size()) list = read_list(*root, r.package);
    if (!list) return;
    auto name = launcher_name(*root, *list);
    if (!name) return;

    UninstallEntry e;
    e.id = "deb\\" + key;
    e.name = std::move(*name);
    if (!r.version.empty()) e.version = std::string(r.version);
    e.estimated_size_kb = parse_kib(r.installed_size).value_or(0);
    e.uninstall_string = "pkexec dpkg --remove " + key;
    e.programs = {"pkexec", "dpkg"};
    entries.push_back(std::move(e));
  });
  // A package recorded twice in the database is listed once, as first recorded.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const UninstallEntry& a, const UninstallEntry& b) { return a.id < b.id; });
  auto repeats = std::unique(entries.begin(), entries.end(),
                             [](const UninstallEntry& a, const UninstallEntry& b) { return a.id == b.id; });
  entries.erase(repeats, entries.end());
  return entries;
}

}  // namespace halvex::apps
