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

Result<Unit, std::string> reveal_in_explorer(const std::string& path, const Launcher& launcher) {
  if (launcher.show_items(file_uri(path))) return Unit{};
  std::string folder = platform::parent_path(path);
  if (folder.empty()) folder = path;
  const std::string tried = "no file manager is on the session bus, and xdg-open ";
  auto started = launcher.spawn({"xdg-open", folder});
  if (!started) {
    if (started.error().kind() == platform::ErrorKind::notFound) return err(tried + "was not found");
    return err(tried + "could not start: " + started.error().text());
  }
  return Unit{};
}

}  // namespace halvex::apps
