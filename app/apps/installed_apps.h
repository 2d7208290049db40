#pragma once
// Installed applications read from the Uninstall entries of the registry, with their
// leftover folders in the user's application-data folders.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/apps/registry.h"

namespace halvex::apps {

struct UninstallSource {
  const char* label;
  RegRoot root;
  uint32_t view;
};
// The three places read, in this order. On Linux they hold the Debian packages, the Flatpak
// system installation and the Flatpak user installation (package_registry.h); the labels,
// which begin every id, say so.
extern const UninstallSource kUninstallSources[3];
inline constexpr std::u16string_view kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// A value the Windows entries do not have: a folder of the app's own data (a Flatpak app's
// ~/.var/app/<id>), one more leftover candidate.
inline constexpr std::u16string_view kDataFolderValue = u"DataFolder";

struct UninstallEntry {
  std::string id;  // source label, "\", subkey name
  std::string name;
  std::string uninstall_string;
  std::optional<std::string> version;
  std::optional<std::string> publisher;
  std::optional<std::string> install_location;
  uint32_t estimated_size_kb = 0;
  std::optional<std::string> data_folder;
};

enum class UninstallMethod : uint8_t { deleteBundle = 0, vendorUninstaller = 1 };

struct Leftover {
  std::string path;  // lossy text
  uint64_t bytes = 0;
  bool is_dir = false;
  bool operator==(const Leftover&) const = default;
};

struct InstalledApp {
  std::string id;
  std::string name;
  std::optional<std::string> version;
  std::optional<std::string> publisher;
  std::optional<std::string> bundle_id;  // never set here
  std::optional<std::string> location;
  uint64_t bytes = 0;
  UninstallMethod method = UninstallMethod::vendorUninstaller;
  std::vector<Leftover> leftovers;
};

// The folders leftovers are looked for in, in order: roaming then local application data.
std::vector<std::string> leftover_bases();

// Accepted entries of every source in reading order, repeats (same lower-cased name and
// same version) removed. Never fails.
std::vector<UninstallEntry> enumerate_installed_apps(const Registry& registry);
// The entries as records with their leftovers, sorted by compare_apps. Never fails.
std::vector<InstalledApp> list_installed_apps(const Registry& registry, const std::vector<std::string>& bases);
// Larger bytes first; then lower-cased name by UTF-8 bytes.
bool compare_apps(const InstalledApp& a, const InstalledApp& b);

// The existing leftovers of one entry under the given bases, then its own data folder.
// Never fails.
std::vector<Leftover> find_leftovers(const UninstallEntry& entry, const std::vector<std::string>& bases);
// A found leftover with the exact bytes of its path, which its shown text may not keep.
struct FoundLeftover {
  std::string real_path;
  Leftover shown;
};
// find_leftovers with the real paths: what a removal deletes.
std::vector<FoundLeftover> find_leftover_paths(const UninstallEntry& entry, const std::vector<std::string>& bases);
// Size on disk of everything below a folder (links count 0), 0 when it cannot be listed.
// Another file system or a mount below it is not entered. Runs on the shared data-parallel
// pool; no recursion on the call stack.
uint64_t folder_size(const std::string& path);

}  // namespace halvex::apps
