#pragma once
// Installed programs read from the Uninstall entries of a Windows-style registry, as the
// system's own list of installed programs shows them. Linux has no such registry (its
// programs come from package_catalog.h); this reader is kept for registries built in memory.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/apps/app_catalog.h"
#include "app/apps/registry.h"

namespace halvex::apps {

struct UninstallSource {
  const char* label;  // begins every id read from it
  RegRoot root;
  uint32_t view;
};
// The three places read, in this order: the machine's 64-bit and 32-bit views, then the user.
extern const UninstallSource kUninstallSources[3];
inline constexpr std::u16string_view kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Every accepted entry of every place in reading order, repeats included: one with a
// DisplayName and an UninstallString that are not blank, that is not a system component
// (SystemComponent 1) and has no parent (ParentKeyName). Never fails: a place, key or value
// that cannot be read is passed over.
std::vector<UninstallEntry> read_uninstall_entries(const Registry& registry);

}  // namespace halvex::apps
