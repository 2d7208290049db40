/*
 * Turns a request path into a response from the compressed asset table. serve_asset decodes the
 * path, tries a short list of keys that ends with the start page, decompresses the match and picks
 * its content type by extension. Only HTML pages get a content security policy. Each nonce
 * placeholder in the page is replaced by a fresh number, and those nonces plus the table's script
 * hashes are merged into the configured policy: the policy is parsed into directives, one
 * directive is extended, and the result is written back.
 */
#include "app/shell/asset_server.h"

#include <random>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "core/text.h"

namespace halvex::shell {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits on runs of spaces and tabs only, so "  a\tb " gives "a" and "b", and blank text gives
// nothing.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Each ';'-separated piece becomes one directive named by its first word. Empty pieces are
// skipped, so "a x; ;b" gives "a" with source "x" and "b" with no sources.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    size_t semi = policy.find(';');
    auto words = split_words(policy.substr(0, semi));
    policy = semi == std::string_view::npos ? std::string_view() : policy.substr(semi + 1);
    if (words.empty()) continue;
    Directive d{words.front(), {words.begin() + 1, words.end()}};
    directives.push_back(std::move(d));
  }
  return directives;
}

std::string write_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) out += " " + s;
  }
  return out;
}

// Replaces every `placeholder` in `page` by a fresh nonce; returns the CSP sources.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& nonces) {
  std::vector<std::string> sources;
  // The next search starts after the inserted nonce, so digits just written are never scanned
  // again. With two placeholders and a source returning 5 then 6, the result is "'nonce-5'" and
  // "'nonce-6'".
  for (size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    std::string nonce = std::to_string(nonces());
    page.replace(at, placeholder.size(), nonce);
    at += nonce.size();
    sources.push_back(fmt::format("'nonce-{}'", nonce));
  }
  return sources;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

NonceSource random_nonces() {
  // The engine is seeded once from std::random_device, lives inside the returned callable and
  // advances on each call.
  return [engine = std::mt19937_64(std::random_device{}())]() mutable { return engine(); };
}

std::string decode_url_path(std::string_view raw) {
  std::string bytes;
  bytes.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // An escape needs two characters after the '%'. "%41" becomes "A", while a trailing "%4" or a
    // non-hex "%zz" is copied unchanged.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += raw[i];
  }
  return lossy_text(bytes);
}

std::string content_type_of(std::string_view key) {
  size_t dot = key.rfind('.');
  // Only the part from the last dot counts, in lower case, so "app.JS" is text/javascript and a
  // key with no dot gets the octet-stream type.
  std::string ext = dot == std::string_view::npos ? "" : lower_ascii(key.substr(dot));
  if (ext == ".html") return "text/html";
  if (ext == ".js" || ext == ".mjs") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

std::string policy_with_sources(std::string_view policy, std::string_view directive,
                                const std::vector<std::string>& extra) {
  auto directives = parse_policy(policy);
  Directive* target = nullptr;
  // The loop does not break, so when a name repeats, the last directive with that name is the one
  // extended.
  for (Directive& d : directives)
    if (d.name == directive) target = &d;
  if (target == nullptr) target = &directives.emplace_back(Directive{std::string(directive), {}});
  bool has_self = false;
  for (const std::string& s : target->sources) has_self |= s == "'self'";
  // 'self' goes in front of the existing sources. The built-in policy has no script-src, so a new
  // "script-src 'self' ..." directive is appended at the end.
  if (!has_self) target->sources.insert(target->sources.begin(), "'self'");
  target->sources.insert(target->sources.end(), extra.begin(), extra.end());
  return write_policy(directives);
}

AssetResponse serve_asset(const AssetTable& table, std::string_view policy, std::string_view raw_path,
                          const NonceSource& nonces) {
  std::string_view trimmed = raw_path;
  // Only one trailing slash is removed before decoding, so "/docs/" looks up "docs".
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = decode_url_path(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.starts_with('/')) path.erase(0, 1);

  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html". An unknown path therefore gets the start page, and the 500 answer comes only
  // when even that is missing.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  const AssetFile* found = nullptr;
  for (const std::string& key : candidates)
    if ((found = table.find(key)) != nullptr) break;
  if (found == nullptr) return {500, "text/plain", "asset not found: " + path, std::nullopt};

  auto bytes = brotli_decompress(found->brotli);
  if (!bytes) return {500, "text/plain", fmt::format("asset {} is corrupt", found->key), std::nullopt};

  AssetResponse response{200, content_type_of(found->key), std::move(*bytes), std::nullopt};
  if (!found->key.ends_with(".html")) return response;

  std::string csp(policy);
  std::vector<std::string> script_sources = fill_nonces(response.body, kScriptNoncePlaceholder, nonces);
  script_sources.insert(script_sources.end(), table.script_hashes.begin(), table.script_hashes.end());
  if (auto page = table.hashes_of_page(found->key))
    script_sources.insert(script_sources.end(), page->begin(), page->end());
  // script-src is changed only when there is at least one nonce or hash; a page with neither still
  // gets the configured policy unchanged.
  if (!script_sources.empty()) csp = policy_with_sources(csp, "script-src", script_sources);
  std::vector<std::string> style_sources = fill_nonces(response.body, kStyleNoncePlaceholder, nonces);
  if (!style_sources.empty()) csp = policy_with_sources(csp, "style-src", style_sources);
  response.content_security_policy = std::move(csp);
  return response;
}

}  // namespace halvex::shell
