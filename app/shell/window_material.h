#pragma once
// The window material test: the Mica backdrop from Windows build 22000 on, read from the
// registry. Linux has no registry, so the system's answer is always none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/apps/registry.h"
#include "app/commands/app_state.h"

namespace halvex::shell {

using commands::Material;  // vibrancy is never produced here

inline constexpr std::u16string_view kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr uint32_t kMicaFirstBuild = 22000;

// The text of CurrentBuildNumber (string types only), nothing on any failure.
std::optional<std::string> read_current_build_number(const apps::Registry& registry);
// Exactly: an optional "+", then one or more ASCII digits, within 32 bits.
std::optional<uint32_t> parse_build_number(std::string_view text);
// Never fails: whatever goes wrong gives none.
Material detect_window_material(const apps::Registry& registry);

}  // namespace halvex::shell
