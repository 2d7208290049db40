#include "app/shell/page_policy.h"

namespace halvex::shell {

namespace {

bool is_web_address(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

}  // namespace

bool is_own_page(std::string_view uri) {
  // kStartUrl is "halvex://localhost/": its origin, then the end of the authority.
  std::string_view origin = kStartUrl.substr(0, kStartUrl.size() - 1);
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

PageDecision decide_page_request(const PageRequest& request) {
  switch (request.kind) {
    case PageRequestKind::response:
      return is_own_page(request.uri) && request.can_show ? PageDecision::show : PageDecision::refuse;
    case PageRequestKind::navigation:
      if (is_own_page(request.uri)) return PageDecision::show;
      break;
    case PageRequestKind::new_window:  // the one window is all there is
      break;
  }
  if (request.user_clicked_link && is_web_address(request.uri)) return PageDecision::open_in_browser;
  return PageDecision::refuse;
}

}  // namespace halvex::shell
