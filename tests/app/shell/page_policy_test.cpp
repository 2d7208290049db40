// What the web view may show: the program's own page only; a web link the user clicks goes
// to the desktop's browser; everything else is refused.
#include <gtest/gtest.h>

#include "app/shell/page_policy.h"

namespace halvex::shell {
namespace {

TEST(PagePolicy, OwnPageIsTheExactOrigin) {
  for (std::string_view own : {"halvex://localhost/", "halvex://localhost", "halvex://localhost/index.html",
                               "halvex://localhost/?q=1", "halvex://localhost#top", "halvex://localhost/a/b.js"})
    EXPECT_TRUE(is_own_page(own)) << own;
  for (std::string_view foreign :
       {"", "file:///tmp/page.html", "http://127.0.0.1:8000/", "https://localhost/", "halvex://localhost.evil/",
        "halvex://localhostx/", "halvex://localhost:80/", "halvex://user@localhost/", "halvex://other/",
        "HALVEX://LOCALHOST/", "about:blank", "data:text/html,<script>", "blob:halvex://localhost/1234",
        "javascript:alert(1)", "xhalvex://localhost/"})
    EXPECT_FALSE(is_own_page(foreign)) << foreign;
}

TEST(PagePolicy, DecisionsByKindAddressAndClick) {
  using enum PageRequestKind;
  using enum PageDecision;
  struct Case {
    PageRequestKind kind;
    std::string_view uri;
    bool clicked;
    bool can_show;
    PageDecision expected;
  };
  const Case cases[] = {
      {navigation, "halvex://localhost/", false, true, show},
      {navigation, "halvex://localhost/#x", true, true, show},
      // Dropped files and links, redirects, addresses set by a script: never shown.
      {navigation, "file:///home/u/page.html", false, true, refuse},
      {navigation, "http://127.0.0.1:8000/page.html", false, true, refuse},
      {navigation, "data:text/html,hi", false, true, refuse},
      {navigation, "halvex://elsewhere/", false, true, refuse},
      // A web link the user clicks goes to the browser; a file link clicked is still refused.
      {navigation, "https://example.org/", true, true, open_in_browser},
      {navigation, "http://127.0.0.1:8000/", true, true, open_in_browser},
      {navigation, "file:///etc/passwd", true, true, refuse},
      {navigation, "mailto:a@b.c", true, true, refuse},
      // No second window, not even of our own page; window.open without a click is refused.
      {new_window, "halvex://localhost/", true, true, refuse},
      {new_window, "https://example.org/", false, true, refuse},
      {new_window, "https://example.org/", true, true, open_in_browser},
      // Responses: our own page when it can be shown; anything else would load or download.
      {response, "halvex://localhost/index.html", false, true, show},
      {response, "halvex://localhost/file.bin", false, false, refuse},
      {response, "http://127.0.0.1:8000/", true, true, refuse},
  };
  for (const Case& c : cases) {
    PageRequest request{c.kind, c.uri, c.clicked, c.can_show};
    EXPECT_EQ(decide_page_request(request), c.expected)
        << static_cast<int>(c.kind) << " " << c.uri << " clicked=" << c.clicked << " can_show=" << c.can_show;
  }
}

}  // namespace
}  // namespace halvex::shell
