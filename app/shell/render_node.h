#pragma once
// Whether the machine has a GPU that WebKit's GL compositing can use. Without one, Mesa runs GL
// in software, where compositing costs several times what painting the page straight into the
// window does, at start-up and on every frame.
#include <string>

namespace halvex::shell {

inline constexpr const char* kDriFolder = "/dev/dri";

// True when `dri_folder` holds a render node ("renderD<n>"); a missing folder has none.
bool has_render_node(const std::string& dri_folder = kDriFolder);

}  // namespace halvex::shell
