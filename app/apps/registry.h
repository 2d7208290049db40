#pragma once
// A read-only view of a Windows-style registry: keys under a root and a view, subkeys by
// index, typed values as raw bytes. Linux has no registry: `system_registry()` has no key at
// all. Tests build an in-memory registry (MemoryRegistry) with typed values.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvex::apps {

enum class RegRoot { localMachine, currentUser };

inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyWow64_64 = 0x100;
inline constexpr uint32_t kKeyWow64_32 = 0x200;

enum RegType : uint32_t {
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegMultiSz = 7,
  kRegQword = 11,
};

struct RegValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// What enumerating one subkey index gives.
struct SubkeyName {
  enum class Status { ok, unreadable, noMore } status = Status::noMore;
  std::u16string name;  // valid when ok; may hold unpaired surrogates
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual SubkeyName subkey(uint32_t index) const = 0;
  // Opens a direct subkey; nullptr when it cannot be opened.
  virtual std::unique_ptr<RegistryKey> open_subkey(const std::u16string& name, uint32_t access) const = 0;
  // The value's type and bytes; nothing when it is missing.
  virtual std::optional<RegValue> value(std::u16string_view name) const = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens `path` ("A\B\C", backslash-separated) under a root with an access mask that may
  // carry a view flag; nullptr when it cannot be opened.
  virtual std::unique_ptr<RegistryKey> open(RegRoot root, std::u16string_view path, uint32_t access) const = 0;
};

// The running system's registry.
const Registry& system_registry();

// An in-memory registry for tests: keys addressed by root, view and path.
class MemoryRegistry : public Registry {
 public:
  struct Key {
    std::map<std::u16string, Key> subkeys;  // enumeration order = map order
    std::vector<std::pair<std::u16string, RegValue>> values;
    std::vector<uint32_t> unreadable_indexes;  // subkey indexes that fail to enumerate
  };

  // The key at `path` under a root and view (view 0, kKeyWow64_64 or kKeyWow64_32),
  // created with its parents when missing.
  Key& key(RegRoot root, uint32_t view, std::u16string_view path);

  std::unique_ptr<RegistryKey> open(RegRoot root, std::u16string_view path, uint32_t access) const override;

 private:
  std::map<std::pair<int, uint32_t>, Key> roots_;
};

// Value builders for tests and for the in-memory registry.
RegValue reg_string(std::u16string_view text, uint32_t type = kRegSz, bool terminate = true);
RegValue reg_dword(uint32_t value, bool big_endian = false);

// Reads a string value: REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ as UTF-16 (an odd last byte
// ignored), lossy UTF-8, trailing NULs removed, the inner NULs of a multi-string as line
// feeds. Nothing for other types. Not blank-tested (see read_reg_string).
std::optional<std::string> reg_text(const RegValue& value);
// A string value that is present and not blank (White_Space only), returned unchanged.
std::optional<std::string> read_reg_string(const RegistryKey& key, std::u16string_view name);
// A REG_DWORD / REG_DWORD_BIG_ENDIAN value of exactly four bytes.
std::optional<uint32_t> read_reg_number(const RegistryKey& key, std::u16string_view name);

// Lossy UTF-8 of UTF-16 text: unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// True when the UTF-16 text holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view text);

}  // namespace halvex::apps
