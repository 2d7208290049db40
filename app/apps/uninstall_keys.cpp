/*
 * Collects uninstall entries from a registry: each source in kUninstallSources is opened at
 * kUninstallKey with read access plus its view flag, its subkeys are enumerated by index, and each
 * one that read_entry accepts becomes one UninstallEntry appended in reading order.
 */
#include "app/apps/uninstall_keys.h"

#include <optional>
#include <string>

namespace halvex::apps {

const UninstallSource kUninstallSources[3] = {
    {"HKLM64", RegRoot::localMachine, kKeyWow64_64},
    {"HKLM32", RegRoot::localMachine, kKeyWow64_32},
    {"HKCU", RegRoot::currentUser, 0},
};

namespace {

std::optional<UninstallEntry> read_entry(const RegistryKey& key, const UninstallSource& source,
                                         const std::u16string& subkey) {
  auto name = read_reg_string(key, u"DisplayName");
  if (!name) return std::nullopt;
  // A missing value, or one that is not a four-byte DWORD, compares unequal to 1, so only an
  // explicit 1 excludes the key.
  if (read_reg_number(key, u"SystemComponent") == 1u) return std::nullopt;
  if (read_reg_string(key, u"ParentKeyName")) return std::nullopt;
  auto uninstall = read_reg_string(key, u"UninstallString");
  if (!uninstall) return std::nullopt;
  UninstallEntry e;
  // The id is the source label, a backslash and the subkey name, e.g. "HKCU\Foo".
  e.id = std::string(source.label) + "\\" + utf16_to_utf8(subkey);
  e.name = std::move(*name);
  e.uninstall_string = std::move(*uninstall);
  e.version = read_reg_string(key, u"DisplayVersion");
  e.publisher = read_reg_string(key, u"Publisher");
  e.install_location = read_reg_string(key, u"InstallLocation");
  e.estimated_size_kb = read_reg_number(key, u"EstimatedSize").value_or(0);
  return e;
}

void read_source(const Registry& registry, const UninstallSource& source, std::vector<UninstallEntry>& out) {
  // The same access, view flag included, opens each subkey, so subkeys are read from the same view
  // as their parent.
  const uint32_t access = kKeyRead | source.view;
  auto root = registry.open(source.root, kUninstallKey, access);
  if (!root) return;
  for (uint32_t index = 0;; ++index) {
    SubkeyName sub = root->subkey(index);
    if (sub.status == SubkeyName::Status::noMore) break;
    // Skipping rather than stopping still reaches later indexes; the UTF-16 check also keeps the
    // id's UTF-8 conversion exact.
    if (sub.status == SubkeyName::Status::unreadable || !is_valid_utf16(sub.name)) continue;
    auto key = root->open_subkey(sub.name, access);
    if (!key) continue;
    if (auto entry = read_entry(*key, source, sub.name)) out.push_back(std::move(*entry));
  }
}

}  // namespace

std::vector<UninstallEntry> read_uninstall_entries(const Registry& registry) {
  std::vector<UninstallEntry> all;
  for (const auto& source : kUninstallSources) read_source(registry, source, all);
  return all;
}

}  // namespace halvex::apps
