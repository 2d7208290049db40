#pragma once
// One installed program as a package system lists it, before it is presented as an
// Uninstall entry (see package_registry.h).
#include <cstdint>
#include <optional>
#include <string>

namespace halvex::apps {

struct PackageEntry {
  std::string key;  // the package name or application id: the entry's subkey name
  std::string name;
  std::optional<std::string> version;
  std::optional<std::string> install_location;
  std::optional<uint32_t> size_kb;
  std::string uninstall_string;
  std::optional<std::string> data_folder;  // the app's own data folder, a leftover candidate
};

}  // namespace halvex::apps
