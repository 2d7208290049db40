#pragma once
// Mounts for tests: made in a forked child that has a mount namespace of its own, so they are
// never seen outside the test and vanish with the child.
#include <functional>
#include <string>
#include <string_view>

namespace halvex::test {

// The answer when mounts cannot be made here (not root, or no namespace of its own); a body
// answers it too when one of its mounts is refused. Tests skip on it.
inline constexpr std::string_view kCannotMount = "mounts cannot be made here";

// Runs `body` in a forked child with private mounts and returns its answer: empty when all
// went well, else what went wrong.
std::string run_with_private_mounts(const std::function<std::string()>& body);

// In such a body: mounts `from` (a file or a folder) over `onto`, or a new tmpfs on the folder
// `onto`; false when refused.
bool bind_mount(const std::string& from, const std::string& onto);
bool mount_tmpfs(const std::string& onto);
// Takes the mount on `path` away again; false when refused.
bool unmount(const std::string& path);

// Collects what a body found wrong, one check at a time.
class Failures {
 public:
  void check(bool ok, std::string_view what) {
    if (!ok) text_.append(text_.empty() ? "" : "; ").append(what);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace halvex::test
