#include "app/apps/reveal.h"

#include "core/platform/fs.h"

namespace halvex::apps {

std::string file_uri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

Result<Unit, std::string> reveal_in_explorer(const std::string& path, const Launcher& launcher,
                                             std::chrono::milliseconds limit) {
  if (launcher.show_items(file_uri(path))) return Unit{};
  std::string folder = platform::parent_path(path);
  if (folder.empty()) folder = path;
  const std::string tried = "no file manager answered over D-Bus, and xdg-open ";
  auto ran = launcher.run_for({"xdg-open", folder}, limit);
  if (!ran) {
    if (ran.error().kind() == platform::ErrorKind::notFound) return err(tried + "was not found");
    return err(tried + "could not start: " + ran.error().text());
  }
  if (ran->has_value() && **ran != 0) return err(tried + "exited with status " + std::to_string(**ran));
  return Unit{};
}

}  // namespace halvex::apps
