/*
 * Tests how installed apps are read from an in-memory registry: how values become text and
 * numbers, which Uninstall entries are left off the list, how repeats across the 64-bit, 32-bit
 * and per-user sources are dropped, and how the list is ordered. The Fixture builds entries below
 * the Uninstall key and reads them back through read_uninstall_entries and without_repeats. Each
 * test therefore states only the keys it sets up and the names or fields it expects.
 */
#include <gtest/gtest.h>

#include "app/apps/installed_apps.h"
#include "app/apps/registry.h"
#include "app/apps/uninstall_keys.h"
#include "core/delete/protected_locations.h"

using namespace halvex;
using namespace halvex::apps;

namespace {

// An Uninstall entry builder on the in-memory registry.
struct Fixture {
  MemoryRegistry reg;

  // The key of one entry, named by appending a backslash and the subkey to kUninstallKey. It is
  // returned by reference so that a test can add or replace values.
  MemoryRegistry::Key& entry(RegRoot root, uint32_t view, const std::u16string& subkey) {
    return reg.key(root, view, std::u16string(kUninstallKey) + u"\\" + subkey);
  }
  // An entry that is listed unless other values hide it: it has a display name and an uninstall
  // string, and by default sits in the machine's 64-bit view.
  MemoryRegistry::Key& app(const std::u16string& subkey, const std::u16string& name,
                           RegRoot root = RegRoot::localMachine, uint32_t view = kKeyWow64_64) {
    auto& k = entry(root, view, subkey);
    k.values.push_back({u"DisplayName", reg_string(name)});
    k.values.push_back({u"UninstallString", reg_string(u"uninstall.exe")});
    return k;
  }
  // The names of the read entries, with repeats removed, in the order they are read.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : without_repeats(read_uninstall_entries(reg))) out.push_back(e.name);
    return out;
  }
};

}  // namespace

TEST(RegistryValues, StringAndNumberReading) {
  struct Case {
    RegValue value;
    std::optional<std::string> text;
  };
  RegValue odd = reg_string(u"ab");
  odd.data.push_back(0x41);  // an odd last byte is ignored
  // A lone high surrogate becomes the UTF-8 replacement character, followed by "x".
  RegValue lone_surrogate = reg_string(std::u16string(1, char16_t(0xD800)) + u"x");
  const Case strings[] = {
      {reg_string(u"Plain"), "Plain"},
      {reg_string(u"No terminator", kRegSz, false), "No terminator"},
      {reg_string(u"%WINDIR%\\x", kRegExpandSz), "%WINDIR%\\x"},  // never expanded
      {reg_string(std::u16string(u"one\0two", 7), kRegMultiSz), "one\ntwo"},
      {odd, "ab"},
      {lone_surrogate, "\xEF\xBF\xBD" "x"},
      {reg_dword(1), std::nullopt},
      {RegValue{kRegBinary, {'a', 0}}, std::nullopt},
  };
  for (const auto& c : strings) EXPECT_EQ(reg_text(c.value), c.text);

  MemoryRegistry reg;
  auto& k = reg.key(RegRoot::currentUser, 0, u"K");
  // A name made only of spaces, a tab and an ideographic space reads as no string.
  k.values = {{u"blank", reg_string(u" \t\u3000")},
              {u"spaced", reg_string(u"  Name  ")},
              {u"le", reg_dword(1)},
              {u"be", reg_dword(1, true)},
              {u"short", RegValue{kRegDword, {1, 0, 0}}},
              {u"qword", RegValue{kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}}},
              {u"text", reg_string(u"1")}};
  auto key = reg.open(RegRoot::currentUser, u"K", kKeyRead);
  ASSERT_TRUE(key);
  EXPECT_EQ(read_reg_string(*key, u"blank"), std::nullopt);
  EXPECT_EQ(read_reg_string(*key, u"spaced"), "  Name  ");  // tested, never trimmed
  EXPECT_EQ(read_reg_string(*key, u"missing"), std::nullopt);
  EXPECT_EQ(read_reg_number(*key, u"le"), 1u);
  EXPECT_EQ(read_reg_number(*key, u"be"), 1u);
  EXPECT_EQ(read_reg_number(*key, u"short"), std::nullopt);
  EXPECT_EQ(read_reg_number(*key, u"qword"), std::nullopt);
  EXPECT_EQ(read_reg_number(*key, u"text"), std::nullopt);
}

TEST(InstalledApps, FiltersEntriesAsTheSystemListDoes) {
  Fixture f;
  f.app(u"a", u"Listed");
  // Only a DWORD SystemComponent equal to 1 hides an entry, in either byte order. The text "1" and
  // the value 2 keep the entry listed.
  f.app(u"b", u"Hidden component").values.push_back({u"SystemComponent", reg_dword(1)});
  f.app(u"c", u"Text component").values.push_back({u"SystemComponent", reg_string(u"1")});
  f.app(u"d", u"Big-endian component").values.push_back({u"SystemComponent", reg_dword(1, true)});
  f.app(u"e", u"Other component value").values.push_back({u"SystemComponent", reg_dword(2)});
  // A non-empty ParentKeyName hides the entry, while an empty one keeps it.
  f.app(u"f", u"Update of something").values.push_back({u"ParentKeyName", reg_string(u"Parent")});
  f.app(u"g", u"Empty parent").values.push_back({u"ParentKeyName", reg_string(u"")});
  // A blank name hides the entry, as does a missing UninstallString for "i". The name " Spaced "
  // is kept untrimmed.
  f.app(u"h", u"   ");
  f.entry(RegRoot::localMachine, kKeyWow64_64, u"i").values = {{u"DisplayName", reg_string(u"No uninstaller")}};
  f.app(u"j", u" Spaced ");
  EXPECT_EQ(f.names(), (std::vector<std::string>{"Listed", "Text component", "Other component value",
                                                 "Empty parent", " Spaced "}));
}

TEST(InstalledApps, ReadsFieldsAndRemovesRepeatsAcrossSources) {
  Fixture f;
  auto& a = f.app(u"{A}", u"Tool");
  a.values.push_back({u"DisplayVersion", reg_string(u"1.0")});
  a.values.push_back({u"Publisher", reg_string(u"Acme")});
  a.values.push_back({u"EstimatedSize", reg_dword(2048)});
  // "TOOL" with the same version as "Tool" is dropped as a repeat. B32's version "1.0 " differs,
  // so B32 stays.
  auto& a32 = f.app(u"{A32}", u"TOOL", RegRoot::localMachine, kKeyWow64_32);
  a32.values.push_back({u"DisplayVersion", reg_string(u"1.0")});
  auto& b32 = f.app(u"{B32}", u"Tool", RegRoot::localMachine, kKeyWow64_32);
  b32.values.push_back({u"DisplayVersion", reg_string(u"1.0 ")});  // differs: kept
  auto& user = f.app(u"multi", u"Multi", RegRoot::currentUser, 0);
  user.values.push_back({u"DisplayVersion", reg_string(std::u16string(u"1\0002", 3), kRegMultiSz)});
  user.values.push_back({u"EstimatedSize", reg_string(u"2048")});
  f.entry(RegRoot::currentUser, 0, u"broken").values.push_back({u"DisplayName", reg_string(u"x")});
  // The subkey at index 0 cannot be read and is skipped, while "multi" is still read.
  f.reg.key(RegRoot::currentUser, 0, kUninstallKey).unreadable_indexes = {0};  // "broken" sorts first

  const MemoryCatalog catalog(read_uninstall_entries(f.reg));
  auto entries = enumerate_installed_apps(catalog);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, "HKLM64\\{A}");
  EXPECT_EQ(entries[0].publisher, "Acme");
  EXPECT_EQ(entries[0].estimated_size_kb, 2048u);
  EXPECT_EQ(entries[1].id, "HKLM32\\{B32}");
  EXPECT_EQ(entries[2].id, "HKCU\\multi");
  EXPECT_EQ(entries[2].version, "1\n2");
  // An EstimatedSize stored as text gives 0.
  EXPECT_EQ(entries[2].estimated_size_kb, 0u);

  auto apps = list_installed_apps(catalog, {}, build_protected_locations());
  ASSERT_EQ(apps.size(), 3u);
  // 2048 KB times 1024 gives 2,097,152 bytes.
  EXPECT_EQ(apps[0].bytes, 2097152u);
  EXPECT_EQ(apps[0].method, UninstallMethod::vendorUninstaller);
  EXPECT_FALSE(apps[0].bundle_id.has_value());
}

TEST(InstalledApps, SortsBySizeThenLowerCasedName) {
  MemoryCatalog catalog;
  // "big" has 1 KiB and comes first. The two empty ones follow by lower-cased name, "alpha" before
  // "beta".
  for (auto [name, kib] : {std::pair{"beta", 0u}, {"Alpha", 0u}, {"big", 1u}}) {
    UninstallEntry e;
    e.id = std::string("deb\\") + name;
    e.name = name;
    e.uninstall_string = "true";
    e.estimated_size_kb = kib;
    catalog.listed.push_back(e);
  }
  auto apps = list_installed_apps(catalog, {}, build_protected_locations());
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0].name, "big");
  EXPECT_EQ(apps[1].name, "Alpha");
  EXPECT_EQ(apps[2].name, "beta");
}
