/*
 * Reads CurrentBuildNumber from the registry, parses it strictly as a decimal number and compares
 * it with the first Mica build; a failure at any step yields none.
 */
#include "app/shell/window_material.h"

namespace halvex::shell {

std::optional<std::string> read_current_build_number(const apps::Registry& registry) {
  auto key = registry.open(apps::RegRoot::localMachine, kCurrentVersionKey, apps::kKeyRead);
  if (!key) return std::nullopt;
  auto value = key->value(u"CurrentBuildNumber");
  if (!value) return std::nullopt;
  return apps::reg_text(*value);  // the key closes when `key` goes
}

std::optional<uint32_t> parse_build_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // The check runs after each digit, before the 64-bit value could wrap: "4294967296" fails at
    // its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

Material detect_window_material(const apps::Registry& registry) {
  auto text = read_current_build_number(registry);
  if (!text) return Material::none;
  auto build = parse_build_number(*text);
  // "22000" or above gives mica; "21999" or unparsable text gives none.
  return build && *build >= kMicaFirstBuild ? Material::mica : Material::none;
}

}  // namespace halvex::shell
