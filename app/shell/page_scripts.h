#pragma once
// The scripts the shell adds to its own page at document start, before the page's own.
#include <string_view>

namespace halvex::shell {

// The name of the script message handler the calls are posted to, and the script world
// that alone has it: the page's own world reaches it only through the relay.
inline constexpr std::string_view kMessageHandlerName = "halvex";
inline constexpr std::string_view kBridgeWorldName = "halvex-bridge";

// In the bridge world: carries the page's calls to the message handler and the answers back.
std::string_view host_relay_script();
// window.__HALVEX__ (invoke, receiving functions, window metadata) and
// window.__HALVEX_EVENT_PLUGIN_INTERNALS__.
std::string_view host_bridge_script();
// Presses on drag regions: start_dragging, or internal_toggle_maximize on a double press.
std::string_view drag_region_script();
// The dialog plugin's replacement of alert and confirm.
std::string_view dialog_script();

}  // namespace halvex::shell
