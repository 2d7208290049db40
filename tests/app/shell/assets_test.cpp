// The embedded-file server: look-up fall-backs, types, and the policy sent with pages.
#include <fstream>
#include <iterator>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/shell/app_context.h"
#include "app/shell/asset_server.h"
#include "csp_hash.h"

namespace halvex::shell {
// Declared here and used by every test below as the table built from the same fixture folder that
// read_fixture reads from disk.
const AssetTable& fixture_assets();
}

namespace halvex::shell {
namespace {

// rel starts with "/", so it is appended directly to the fixture folder. Binary mode keeps the
// bytes exact for comparison, and a missing file reads as an empty string.
std::string read_fixture(const std::string& rel) {
  std::ifstream in(std::string(HALVEX_FIXTURE_DIST) + rel, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each call returns the next number, because the lambda owns its own mutable copy. For example,
// counter(7) yields 7, 8, 9, which is the order the nonce test expects for two scripts and one
// style.
NonceSource counter(uint64_t start) {
  return [n = start]() mutable { return n++; };
}

// Serves with the default policy and nonces starting at 1, so repeated calls give identical
// responses.
AssetResponse get(std::string_view path) {
  return serve_asset(fixture_assets(), kContentSecurityPolicy, path, counter(1));
}

// The keys come out in byte order: "/about.html" sorts before "/assets/…" because 'b' < 's'.
// table.get must return the decoded bytes equal to the file on disk, and an unknown key gives
// nullopt rather than an empty string.
TEST(EmbeddedFiles, TableHoldsEveryBuildFileSortedAndRoundTrips) {
  const AssetTable& table = fixture_assets();
  std::vector<std::string> keys;
  for (const AssetFile& f : table.files) keys.emplace_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/about.html", "/assets/app-Xy_1.js", "/assets/index-AbC.js",
                                            "/assets/style.css", "/docs/index.html", "/favicon.svg", "/index.html"}));
  for (const std::string& key : keys) EXPECT_EQ(table.get(key), read_fixture(key)) << key;
  EXPECT_EQ(table.get("/nope.js"), std::nullopt);
}

TEST(EmbeddedFiles, ScriptHashesAreSha256OfEachScriptFile) {
  const AssetTable& table = fixture_assets();
  ASSERT_EQ(table.script_hashes.size(), 2u);
  // The entry module first; a chunk the policy does not name after the named ones.
  EXPECT_EQ(table.script_hashes[0], test::csp_sha256(read_fixture("/assets/index-AbC.js")));
  EXPECT_EQ(table.script_hashes[1], test::csp_sha256(read_fixture("/assets/app-Xy_1.js")));
  // 53 = 8 for "'sha256-", plus 44 base64 characters for the 32-byte digest, plus 1 for the
  // closing quote.
  EXPECT_EQ(table.script_hashes[0].size(), 53u);
  // Pages: the start page has no inline script, the other page two.
  ASSERT_TRUE(table.hashes_of_page("/index.html"));
  // A page with no inline script gives an empty list. A file that is not a page gives nullopt (see
  // the favicon case below).
  EXPECT_TRUE(table.hashes_of_page("/index.html")->empty());
  auto about = table.hashes_of_page("/about.html");
  ASSERT_TRUE(about);
  ASSERT_EQ(about->size(), 2u);
  EXPECT_EQ((*about)[0], test::csp_sha256("window.a = 1;"));
  EXPECT_EQ(table.hashes_of_page("/favicon.svg"), std::nullopt);
}

// A name that is missing even under /assets still gets the start page as HTML with a policy, not
// an error status.
TEST(EmbeddedFiles, PathsThatNameNoFileFallBackToTheStartPage) {
  const std::string start = read_fixture("/index.html");
  for (std::string_view path : {"", "/", "/scan", "/history/", "/a/b/c", "/assets/index-Missing.js", "/index"}) {
    AssetResponse r = get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.content_type, "text/html") << path;
    EXPECT_EQ(r.body, start) << path;
    EXPECT_TRUE(r.content_security_policy) << path;
  }
}

// "%69" is decoded to 'i' before the lookup, so "/fav%69con.svg" finds "/favicon.svg".
TEST(EmbeddedFiles, LookupTriesHtmlThenFolderIndexAndDecodesEscapes) {
  struct Case {
    std::string_view path;
    std::string expected_file;
  };
  for (const Case& c : {Case{"/docs", "/docs/index.html"}, Case{"/docs/", "/docs/index.html"},
                        Case{"/about", "/about.html"}, Case{"/fav%69con.svg", "/favicon.svg"},
                        Case{"/assets/app-Xy_1.js", "/assets/app-Xy_1.js"}}) {
    AssetResponse r = serve_asset(fixture_assets(), kContentSecurityPolicy, c.path, counter(100));
    std::string body = r.body;
    // about.html gets its placeholders replaced; compare the others byte for byte.
    if (c.expected_file != "/about.html") EXPECT_EQ(body, read_fixture(c.expected_file)) << c.path;
    else EXPECT_NE(body.find("window.a = 1;"), std::string::npos);
  }
}

// Non-page files get their type from the extension and carry no policy header. content_type_of
// ignores the letter case of the extension.
TEST(EmbeddedFiles, FilesThatAreNotPagesHaveTheirTypeAndNoPolicy) {
  struct Case {
    std::string_view path, type;
  };
  for (const Case& c : {Case{"/assets/index-AbC.js", "text/javascript"}, Case{"/assets/style.css", "text/css"},
                        Case{"/favicon.svg", "image/svg+xml"}}) {
    AssetResponse r = get(c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_FALSE(r.content_security_policy) << c.path;
  }
  EXPECT_EQ(content_type_of("/X.HTML"), "text/html");
  EXPECT_EQ(content_type_of("/a.Js"), "text/javascript");
}

// The start page has no inline script, so script-src holds 'self' followed by the table's script
// hashes in table order. The base policy text stays unchanged before the added directive.
TEST(EmbeddedFiles, StartPagePolicyAddsScriptSrcWithTheHashesAndKeepsTheRest) {
  AssetResponse r = get("/");
  ASSERT_TRUE(r.content_security_policy);
  const AssetTable& table = fixture_assets();
  std::string expected = std::string(kContentSecurityPolicy) + "; script-src 'self' " +
                         std::string(table.script_hashes[0]) + " " + std::string(table.script_hashes[1]);
  EXPECT_EQ(*r.content_security_policy, expected);
  EXPECT_NE(r.content_security_policy->find("style-src 'self' 'unsafe-inline';"), std::string::npos);
}

// counter(7) numbers the placeholders in page order: both script placeholders get 7 and 8, and the
// style placeholder gets 9. script-src then lists 'self', the nonces, the table hashes and the
// page's inline hashes in that order. style-src keeps its sources and gains 'nonce-9' at the end.
TEST(EmbeddedFiles, NoncePlaceholdersGetFreshNoncesInPageAndPolicy) {
  AssetResponse r = serve_asset(fixture_assets(), kContentSecurityPolicy, "/about.html", counter(7));
  EXPECT_EQ(r.body.find("__HALVEX_"), std::string::npos);
  EXPECT_NE(r.body.find("<script nonce=\"7\">"), std::string::npos);
  EXPECT_NE(r.body.find("<script nonce=\"8\">"), std::string::npos);
  EXPECT_NE(r.body.find("<style nonce=\"9\">"), std::string::npos);
  const AssetTable& table = fixture_assets();
  auto page = *table.hashes_of_page("/about.html");
  std::string script_src = "script-src 'self' 'nonce-7' 'nonce-8' " + std::string(table.script_hashes[0]) + " " +
                           std::string(table.script_hashes[1]) + " " + std::string(page[0]) + " " +
                           std::string(page[1]);
  ASSERT_TRUE(r.content_security_policy);
  EXPECT_NE(r.content_security_policy->find(script_src), std::string::npos) << *r.content_security_policy;
  EXPECT_NE(r.content_security_policy->find("style-src 'self' 'unsafe-inline' 'nonce-9';"), std::string::npos);
}

// A missing directive is appended after "; ". An existing one gets 'self' put first if absent and
// the new sources added last. The double space after ";" becomes one, and an empty source list
// with 'self' already present changes nothing.
TEST(EmbeddedFiles, PolicyEditingCreatesDirectivesAndPutsSelfFirst) {
  EXPECT_EQ(policy_with_sources("default-src 'self'", "script-src", {"'sha256-x'"}),
            "default-src 'self'; script-src 'self' 'sha256-x'");
  EXPECT_EQ(policy_with_sources("script-src https://a;  img-src data:", "script-src", {"'nonce-1'"}),
            "script-src 'self' https://a 'nonce-1'; img-src data:");
  EXPECT_EQ(policy_with_sources("script-src 'self' blob:", "script-src", {}), "script-src 'self' blob:");
}

// With no start page to fall back to, the server answers 500 in plain text, naming the path
// without its leading slash ("/some/where" becomes "some/where").
TEST(EmbeddedFiles, MissingStartPageOrCorruptStreamIsAServerError) {
  AssetTable empty{};
  AssetResponse r = serve_asset(empty, kContentSecurityPolicy, "/some/where", counter(1));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body, "asset not found: some/where");

  const uint8_t garbage[] = {0xff, 0x00, 0x12, 0x34};
  const AssetFile files[] = {{"/index.html", garbage}};
  // Only the file list is set. The start page's bytes are not a valid compressed stream, so
  // decoding fails and serving it is a 500.
  AssetTable corrupt{files, {}, {}};
  EXPECT_EQ(serve_asset(corrupt, kContentSecurityPolicy, "/", counter(1)).status, 500);
  EXPECT_EQ(brotli_decompress(garbage), std::nullopt);
}

// Each valid %XX becomes one byte, and a byte that is not valid UTF-8 (0xFF) becomes U+FFFD. A
// trailing "%" or a non-hex pair like "%zz" is kept as written.
TEST(EmbeddedFiles, UrlPathDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(decode_url_path("/a%20b/%E2%82%AC"), "/a b/\u20ac");
  EXPECT_EQ(decode_url_path("/%FF"), "/\uFFFD");
  EXPECT_EQ(decode_url_path("/100%"), "/100%");
  EXPECT_EQ(decode_url_path("/%zz"), "/%zz");
}

}  // namespace
}  // namespace halvex::shell
