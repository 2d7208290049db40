#pragma once
// Where the web view may go: it shows the program's own page and nothing else. Anything
// else that would load in it (a dropped file or link, a redirect, a new window, a page's
// own navigation) is refused; a web link the user clicks goes to the desktop's browser.
#include <string_view>

namespace halvex::shell {

// The scheme the program serves its page under, and the page's address.
inline constexpr std::string_view kScheme = "halvex";
inline constexpr std::string_view kStartUrl = "halvex://localhost/";

// The program's own origin, halvex://localhost, exactly (no other host, port or user).
bool is_own_page(std::string_view uri);

enum class PageRequestKind { navigation, new_window, response };

struct PageRequest {
  PageRequestKind kind = PageRequestKind::navigation;
  std::string_view uri;
  // A link the user clicked (not one a script followed).
  bool user_clicked_link = false;
  // A response only: the web view can show its type (anything else would be a download).
  bool can_show = true;
};

enum class PageDecision { show, refuse, open_in_browser };

PageDecision decide_page_request(const PageRequest& request);

}  // namespace halvex::shell
