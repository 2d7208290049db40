// The interface build as embedded in the program: every script hashed into the policy of
// the start page, and every file the start page names present in the table.
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/shell/app_context.h"
#include "app/shell/asset_server.h"
#include "csp_hash.h"

namespace halvex::shell {
const AssetTable& embedded_interface();
}

namespace halvex::shell {
namespace {

TEST(EmbeddedInterface, StartPagePolicyCoversEveryScriptOfTheBuild) {
  const AssetTable& table = embedded_interface();
  AssetResponse page = serve_asset(table, kContentSecurityPolicy, "/", random_nonces());
  ASSERT_EQ(page.status, 200);
  ASSERT_TRUE(page.content_security_policy);
  // The hashes in the order of the build's chunks: the fake back end, the entry module, the
  // interface module; then any other script.
  const std::vector<std::string> chunks = {"/assets/mockBackend-", "/assets/index-", "/assets/App-"};
  auto chunk_of = [&](std::string_view key) {
    size_t i = 0;
    while (i < chunks.size() && !key.starts_with(chunks[i])) ++i;
    return i;
  };
  std::string script_src = "script-src 'self'";
  size_t scripts = 0;
  for (size_t chunk = 0; chunk <= chunks.size(); ++chunk) {
    for (const AssetFile& file : table.files) {
      if (!file.key.ends_with(".js") || chunk_of(file.key) != chunk) continue;
      ++scripts;
      std::string hash = test::csp_sha256(*table.get(file.key));
      EXPECT_EQ(hash.size(), 53u);
      script_src += " " + hash;
    }
  }
  ASSERT_GE(scripts, 1u);
  EXPECT_EQ(*page.content_security_policy, std::string(kContentSecurityPolicy) + "; " + script_src);
}

TEST(EmbeddedInterface, EveryFileTheStartPageNamesIsEmbeddedWithItsType) {
  const AssetTable& table = embedded_interface();
  std::string page = *table.get("/index.html");
  std::vector<std::string> keys;  // every src="/..." and href="/..."
  for (std::string attribute : {"src=\"/", "href=\"/"})
    for (size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      size_t start = at + attribute.size() - 1;
      keys.push_back(page.substr(start, page.find('"', start) - start));
    }
  int found = 0;
  for (const std::string& key : keys) {
    ++found;
    AssetResponse r = serve_asset(table, kContentSecurityPolicy, key, random_nonces());
    EXPECT_NE(table.find(key), nullptr) << key;
    EXPECT_EQ(r.content_type, content_type_of(key)) << key;
    EXPECT_FALSE(r.content_security_policy) << key;
  }
  EXPECT_GE(found, 1);
}

}  // namespace
}  // namespace halvex::shell
