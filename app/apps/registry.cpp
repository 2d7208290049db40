/*
 * Implements the in-memory registry and the helpers that encode and decode registry values.
 * MemoryRegistry keeps a tree of keys for each root and view: key() creates the path on demand for
 * writing, while open() only walks existing subkeys and wraps the key it finds in a MemoryKey. A
 * MemoryKey holds a reference into that tree rather than a copy, so the registry must outlive
 * every key that open returns. reg_string and reg_dword encode values the way reg_text and
 * read_reg_number decode them: UTF-16 text low byte first, and four-byte numbers in either byte
 * order.
 */
#include "app/apps/registry.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/text.h"

namespace halvex::apps {

namespace {

class MemoryKey final : public RegistryKey {
 public:
  explicit MemoryKey(const MemoryRegistry::Key& key) : key_(key) {}

  // An index past the end answers noMore before unreadable_indexes is checked, so a bad index
  // listed beyond the subkey count reads as the end. Otherwise the name is the index-th in the
  // container's iteration order, reached by walking from the start.
  SubkeyName subkey(uint32_t index) const override {
    if (index >= key_.subkeys.size()) return {SubkeyName::Status::noMore, {}};
    for (uint32_t bad : key_.unreadable_indexes)
      if (bad == index) return {SubkeyName::Status::unreadable, {}};
    auto it = key_.subkeys.begin();
    std::advance(it, index);
    return {SubkeyName::Status::ok, it->first};
  }

  std::unique_ptr<RegistryKey> open_subkey(const std::u16string& name, uint32_t) const override {
    auto it = key_.subkeys.find(name);
    if (it == key_.subkeys.end()) return nullptr;
    return std::make_unique<MemoryKey>(it->second);
  }

  // The first value with the name wins; a name that is not there gives none.
  std::optional<RegValue> value(std::u16string_view name) const override {
    for (const auto& [n, v] : key_.values)
      if (n == name) return v;
    return std::nullopt;
  }

 private:
  const MemoryRegistry::Key& key_;
};

// Splits on backslashes and drops empty parts, so doubled, leading or trailing backslashes change
// nothing. An empty path gives no parts, and open then returns the root key itself.
std::vector<std::u16string> split_path(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The view a root is read in: the current user's hive has one view; the machine's 64-bit
// view is the default.
uint32_t view_of(RegRoot root, uint32_t access) {
  // For the user's hive any view flag is ignored, so writing and opening with different flags
  // reach the same key. For the machine, anything without the 32-bit flag falls to the 64-bit
  // view.
  if (root == RegRoot::currentUser) return 0;
  return (access & kKeyWow64_32) ? kKeyWow64_32 : kKeyWow64_64;
}

}  // namespace

// Its roots are empty and it is never written, so every open finds no root and returns nullptr.
const Registry& system_registry() {
  static const MemoryRegistry none;  // no key at all, and never written
  return none;
}

// Creates every missing key along the path, so a value can be written under a new path in one
// step. The view goes through view_of just as it does in open, so open with the same root and
// flags finds the key.
MemoryRegistry::Key& MemoryRegistry::key(RegRoot root, uint32_t view, std::u16string_view path) {
  Key* k = &roots_[{static_cast<int>(root), view_of(root, view)}];
  for (auto& part : split_path(path)) k = &k->subkeys[part];
  return *k;
}

std::unique_ptr<RegistryKey> MemoryRegistry::open(RegRoot root, std::u16string_view path, uint32_t access) const {
  auto it = roots_.find({static_cast<int>(root), view_of(root, access)});
  if (it == roots_.end()) return nullptr;
  const Key* k = &it->second;
  for (auto& part : split_path(path)) {
    auto sub = k->subkeys.find(part);
    if (sub == k->subkeys.end()) return nullptr;
    k = &sub->second;
  }
  return std::make_unique<MemoryKey>(*k);
}

// Each UTF-16 unit is stored low byte first, and terminate appends two zero bytes; for example,
// u"Hi" terminated gives 48 00 69 00 00 00.
RegValue reg_string(std::u16string_view text, uint32_t type, bool terminate) {
  RegValue v{type, {}};
  for (char16_t c : text) {
    v.data.push_back(static_cast<uint8_t>(c & 0xff));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminate) v.data.insert(v.data.end(), {0, 0});
  return v;
}

// For example, 0x01020304 gives 04 03 02 01 in the little-endian form and 01 02 03 04 in the
// big-endian one, which is the order read_reg_number reads each type in.
RegValue reg_dword(uint32_t value, bool big_endian) {
  RegValue v{big_endian ? kRegDwordBigEndian : kRegDword, {}};
  for (int i = 0; i < 4; ++i) {
    int shift = big_endian ? 24 - 8 * i : 8 * i;
    v.data.push_back(static_cast<uint8_t>((value >> shift) & 0xff));
  }
  return v;
}

// U16_NEXT joins a valid surrogate pair into one code point and returns a lone surrogate as it
// stands. Such a surrogate is replaced by U+FFFD, so the output is always valid UTF-8.
std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    uint8_t buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

// False at the first unpaired surrogate; an empty text is valid.
bool is_valid_utf16(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (U_IS_SURROGATE(c)) return false;
  }
  return true;
}

// Only the three string types are read as text. Bytes are paired low byte first, and an odd
// trailing byte is ignored. Every trailing zero unit is stripped, so terminated and unterminated
// strings read the same. In a multi-string the zeros that remain separate the strings and become
// newlines: the units a 0 b 0 0 read as a, a newline, then b.
std::optional<std::string> reg_text(const RegValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz && value.type != kRegMultiSz) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; i + 1 < value.data.size(); i += 2)
    units.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
  while (!units.empty() && units.back() == 0) units.pop_back();
  if (value.type == kRegMultiSz)
    for (char16_t& c : units)
      if (c == 0) c = u'\n';
  return utf16_to_utf8(units);
}

// A blank text counts as absent, as does a value that is not of a string type.
std::optional<std::string> read_reg_string(const RegistryKey& key, std::u16string_view name) {
  auto v = key.value(name);
  if (!v) return std::nullopt;
  auto text = reg_text(*v);
  if (!text || is_blank(*text)) return std::nullopt;
  return text;
}

// Only a four-byte value of the little- or big-endian DWORD type is a number; any other size or
// type gives none.
std::optional<uint32_t> read_reg_number(const RegistryKey& key, std::u16string_view name) {
  auto v = key.value(name);
  if (!v || v->data.size() != 4) return std::nullopt;
  const auto& d = v->data;
  if (v->type == kRegDword) return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
  if (v->type == kRegDwordBigEndian)
    return uint32_t(d[3]) | uint32_t(d[2]) << 8 | uint32_t(d[1]) << 16 | uint32_t(d[0]) << 24;
  return std::nullopt;
}

}  // namespace halvex::apps
