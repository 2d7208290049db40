// The window material test through the in-memory registry.
#include <gtest/gtest.h>

#include "app/shell/window_material.h"

namespace halvex::shell {
namespace {

using namespace std::string_view_literals;

// Builds an in-memory registry with the version key under the local machine. A CurrentBuildNumber
// value is added only when one is given, so nullopt leaves the key with no value.
Material material_for(const std::optional<apps::RegValue>& value) {
  apps::MemoryRegistry registry;
  auto& key = registry.key(apps::RegRoot::localMachine, 0, kCurrentVersionKey);
  if (value) key.values.emplace_back(u"CurrentBuildNumber", *value);
  return detect_window_material(registry);
}

// 22000 and above means mica. One leading '+' is allowed, but spaces and '-' are not, and the
// number must fit 32 bits: 4294967295 passes, 4294967296 gives none. Missing or repeated trailing
// terminators are accepted. A multi-string counts only when it holds a single string, and binary
// or unknown types give none.
TEST(WindowMaterial, BuildNumberDecidesMica) {
  struct Case {
    std::u16string_view text;
    uint32_t type;
    bool terminate;
    Material expected;
  };
  const Case cases[] = {
      {u"22000", apps::kRegSz, true, Material::mica},
      {u"21999", apps::kRegSz, true, Material::none},
      {u"22631", apps::kRegSz, true, Material::mica},
      {u"19045", apps::kRegSz, true, Material::none},
      {u"+22631", apps::kRegSz, true, Material::mica},
      {u" 22631", apps::kRegSz, true, Material::none},
      {u"22631 ", apps::kRegSz, true, Material::none},
      {u"-22631", apps::kRegSz, true, Material::none},
      {u"+", apps::kRegSz, true, Material::none},
      {u"", apps::kRegSz, true, Material::none},
      {u"0", apps::kRegSz, true, Material::none},
      {u"4294967295", apps::kRegSz, true, Material::mica},
      {u"4294967296", apps::kRegSz, true, Material::none},
      {u"22631\0\0\0"sv, apps::kRegSz, false, Material::mica},
      {u"22631", apps::kRegSz, false, Material::mica},
      {u"22631", apps::kRegExpandSz, true, Material::mica},
      {u"22631\0\0"sv, apps::kRegMultiSz, false, Material::mica},
      {u"22631\0x\0\0"sv, apps::kRegMultiSz, false, Material::none},
      {u"22631", apps::kRegBinary, true, Material::none},
      {u"22631", 12, true, Material::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(material_for(apps::reg_string(c.text, c.type, c.terminate)), c.expected)
        << apps::utf16_to_utf8(c.text) << " type " << c.type;
}

// A DWORD is not read as a number, and a missing value or missing key gives none, as does the
// system registry on Linux.
TEST(WindowMaterial, NonTextOrMissingValuesGiveNone) {
  EXPECT_EQ(material_for(apps::reg_dword(22631)), Material::none);
  EXPECT_EQ(material_for(std::nullopt), Material::none);
  apps::MemoryRegistry no_key;
  EXPECT_EQ(detect_window_material(no_key), Material::none);
  // Linux has no registry at all.
  EXPECT_EQ(detect_window_material(apps::system_registry()), Material::none);
}

// The 6000-byte value is read whole and returned as UTF-8 unchanged. Its leading zeros still parse
// to 22631 without overflowing.
TEST(WindowMaterial, LongValuesAreReadInFull) {
  std::u16string long_text(3000, u'0');  // 6000 bytes of leading zeros
  long_text += u"22631";
  EXPECT_EQ(material_for(apps::reg_string(long_text)), Material::mica);
  EXPECT_EQ(read_current_build_number([&] {
              apps::MemoryRegistry r;
              r.key(apps::RegRoot::localMachine, 0, kCurrentVersionKey)
                  .values.emplace_back(u"CurrentBuildNumber", apps::reg_string(long_text));
              return r;
            }()),
            std::string(3000, '0') + "22631");
}

// Text after a newline, a doubled sign, or a 20-digit value that overflows 32 bits all give
// nullopt. "+0" gives 0.
TEST(WindowMaterial, BuildNumberParsing) {
  EXPECT_EQ(parse_build_number("22631"), 22631u);
  EXPECT_EQ(parse_build_number("+0"), 0u);
  EXPECT_EQ(parse_build_number("22631\nx"), std::nullopt);
  EXPECT_EQ(parse_build_number("++1"), std::nullopt);
  EXPECT_EQ(parse_build_number("99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace halvex::shell
