#pragma once
// Answers the web view's requests under the shell's own origin from the embedded files:
// path fall-backs to the start page, content types, and the content security policy
// (with the script hashes and fresh nonces) on every page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/asset_table.h"

namespace halvex::shell {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // pages only
};

// A source of 64-bit nonces (tests pass a counter).
using NonceSource = std::function<uint64_t()>;
NonceSource random_nonces();

// The nonce placeholders a page may hold; each occurrence gets its own nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__HALVEX_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__HALVEX_STYLE_NONCE__";

// `raw_path` is the request URL's path as sent (percent-escapes not yet decoded).
AssetResponse serve_asset(const AssetTable& table, std::string_view policy, std::string_view raw_path,
                          const NonceSource& nonces);

// The type of a key by its extension, compared in lower case.
std::string content_type_of(std::string_view key);

// Percent-decodes a URL path; invalid UTF-8 in the result becomes U+FFFD.
std::string decode_url_path(std::string_view raw);

// Adds sources to one directive of a policy: creates the directive when missing, puts
// 'self' first when it lacks it, then appends `extra`. The policy keeps its other
// directives in order; the result is written as "name src src; name ...".
std::string policy_with_sources(std::string_view policy, std::string_view directive,
                                const std::vector<std::string>& extra);

}  // namespace halvex::shell
