#pragma once
// One installed program as its source lists it, and the seam that the list is read through:
// the running system's package systems (package_catalog.h), or a list held in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex::apps {

struct UninstallEntry {
  std::string id;  // the source's label, "\", the program's name in its source
  std::string name;
  std::string uninstall_string;  // a command line for /bin/sh
  std::vector<std::string> programs;  // the programs it runs, each looked for before it runs
  std::optional<std::string> version;
  std::optional<std::string> publisher;
  std::optional<std::string> install_location;  // shown text
  uint32_t estimated_size_kb = 0;
  std::optional<std::string> data_folder;  // the app's own data folder (real bytes), a leftover candidate
  bool own_data_only = false;  // the data folder is its only leftover candidate (Flatpak)
};

// Where the installed programs are read from, afresh on each call.
class AppCatalog {
 public:
  virtual ~AppCatalog() = default;
  // Every entry of every source in reading order, repeats included. Never fails.
  virtual std::vector<UninstallEntry> entries() const = 0;
};

// A list held in memory (tests).
struct MemoryCatalog final : AppCatalog {
  explicit MemoryCatalog(std::vector<UninstallEntry> entries = {}) : listed(std::move(entries)) {}
  std::vector<UninstallEntry> entries() const override { return listed; }
  std::vector<UninstallEntry> listed;
};

// The running system's programs (package_catalog.cpp).
const AppCatalog& system_apps();

}  // namespace halvex::apps
