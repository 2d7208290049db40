// The build-time context: identity, the configured policy and the page's permissions.
#include <map>

#include <gtest/gtest.h>

#include "app/shell/app_context.h"

namespace halvex::shell {
namespace {

// The policy must have its configured length of 150 characters and no script-src directive.
TEST(AppContext, PolicyIsTheConfigured150CharactersWithoutScriptSrc) {
  EXPECT_EQ(kContentSecurityPolicy.size(), 150u);
  EXPECT_EQ(kContentSecurityPolicy.find("script-src"), std::string_view::npos);
  // An empty asset table, whose address the context keeps rather than a copy.
  AssetTable none{};
  AppContext context = make_app_context(none);
  EXPECT_EQ(context.content_security_policy, kContentSecurityPolicy);
  EXPECT_EQ(context.product_name, "Halvex");
  EXPECT_EQ(context.identifier, "com.halvex.app");
  EXPECT_EQ(context.package.version, (SemVer{0, 1, 0}));
  EXPECT_EQ(context.package.description.size(), 60u);
  EXPECT_EQ(log_file_name(context.package), "Halvex.log");
  EXPECT_EQ(context.assets, &none);
}

// Only three dot-separated numbers pass: no leading zeros, pre-release or build suffix, missing or
// extra parts, or spaces.
TEST(AppContext, VersionParsingIsStrict) {
  EXPECT_EQ(parse_version("0.1.0"), (SemVer{0, 1, 0}));
  EXPECT_EQ(parse_version("10.20.30"), (SemVer{10, 20, 30}));
  for (std::string_view bad : {"", "0.1", "0.1.0-beta", "0.1.0+b", "01.1.0", "a.b.c", "0..1", "1.2.3.4", " 0.1.0"})
    EXPECT_EQ(parse_version(bad), std::nullopt) << bad;
}

// Each key has the form "plugin:<group>|<command>"; the group is the text from index 7, just after
// "plugin:", up to '|', so "plugin:window|set_theme" counts for window, and the counts add up to
// 102.
TEST(AppContext, CapabilityGrants102WindowShellCommandsByGroup) {
  UiCapability capability;
  EXPECT_EQ(capability.keys().size(), 102u);
  std::map<std::string, int> per_group;
  for (const std::string& key : capability.keys()) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    per_group[key.substr(7, key.find('|') - 7)]++;
  }
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 8}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                    {"path", 9}, {"resources", 1}, {"tray", 16}, {"webview", 4},
                                                    {"window", 33}}));
}

// check_page_call gives a refusal text, or nothing when the call is allowed, and that text names
// the command refused.
TEST(AppContext, AccessCheckOfPageCalls) {
  AssetTable none{};
  AppContext context = make_app_context(none);
  struct Case {
    std::string_view command, label;
    bool local, allowed;
  };
  // Window commands pass only for the main window on the program's own page, and only the three
  // listed; the program's own commands pass from that page and are all refused from any other.
  const Case cases[] = {
      {"plugin:window|set_theme", "main", true, true},
      {"plugin:window|start_dragging", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|maximize", "main", true, false},
      {"plugin:dialog|message", "main", true, false},
      {"plugin:log|log", "main", true, false},
      {"plugin:window|set_theme", "other", true, false},
      {"plugin:window|set_theme", "main", false, false},
      {"start_scan", "main", true, true},
      {"no_such_command", "main", true, true},  // the dispatcher answers unknown names
      // A page that is not the program's own runs nothing at all.
      {"start_scan", "main", false, false},
      {"delete_file", "main", false, false},
      {"delete_safe", "main", false, false},
      {"delete_dupes", "main", false, false},
      {"uninstall_app", "main", false, false},
      {"no_such_command", "main", false, false},
  };
  for (const Case& c : cases) {
    auto refusal = check_page_call(context, c.command, c.label, c.local);
    EXPECT_EQ(!refusal, c.allowed) << c.command << " " << c.label << " " << c.local;
    if (refusal) {
      EXPECT_NE(refusal->find(c.command), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace halvex::shell
