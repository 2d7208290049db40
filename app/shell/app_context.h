#pragma once
// Everything fixed when the program is built: identity, the page's content security
// policy and permissions, and the embedded interface files. Built once before the window
// shell starts; read-only afterwards.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/shell/asset_table.h"

namespace halvex::shell {

inline constexpr std::string_view kProductName = "Halvex";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.halvex.app";
inline constexpr std::string_view kDescription = "Halvex: see where your disk space goes and safely reclaim it";
inline constexpr std::string_view kShortName = "halvex";
inline constexpr std::string_view kMainLabel = "main";

// The configured policy (150 characters, no script-src: the asset server adds it per page).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: asset:; "
    "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost";

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  bool operator==(const SemVer&) const = default;
};
// Strict "MAJOR.MINOR.PATCH" with no pre-release or build part; nothing otherwise.
std::optional<SemVer> parse_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string short_name;
};

// The page's permissions: the "plugin:<group>|<command>" keys granted to the window
// "main" for local pages. No command is denied and none has a scope.
class UiCapability {
 public:
  UiCapability();
  bool grants(std::string_view command, std::string_view window_label, bool local_page) const;
  const std::set<std::string, std::less<>>& keys() const { return keys_; }

 private:
  std::set<std::string, std::less<>> keys_;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  std::string content_security_policy;
  PackageInfo package;
  UiCapability capability;
  const AssetTable* assets = nullptr;
};

// Builds the context around the embedded files. Throws std::runtime_error when a built-in
// constant does not parse (a build fault).
AppContext make_app_context(const AssetTable& assets);

// The access check for one call from the page: nothing when it may run, else the refusal
// text. A page that is not the program's own (`local_page` false) runs nothing; from our own
// page, calls that do not start with "plugin:" are the application's own and always pass.
std::optional<std::string> check_page_call(const AppContext& context, std::string_view command,
                                           std::string_view window_label, bool local_page);

// The log file's name: the package name followed by ".log".
std::string log_file_name(const PackageInfo& package);

}  // namespace halvex::shell
