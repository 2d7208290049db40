#pragma once
// The scripts the shell adds to every page at document start, before the page's own.
#include <string_view>

namespace halvex::shell {

// The name of the script message handler the page posts its calls to.
inline constexpr std::string_view kMessageHandlerName = "halvex";

// window.__HALVEX__ (invoke, receiving functions, window metadata) and
// window.__HALVEX_EVENT_PLUGIN_INTERNALS__.
std::string_view host_bridge_script();
// Presses on drag regions: start_dragging, or internal_toggle_maximize on a double press.
std::string_view drag_region_script();
// The dialog plugin's replacement of alert and confirm.
std::string_view dialog_script();

}  // namespace halvex::shell
