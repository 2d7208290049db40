/*
 * Places a path, taken as it is, relative to a scanned folder given by its key, and turns a
 * failure to reach a target or a folder on the way into a report row.
 */
#include "core/delete/checks.h"

#include "core/path_key.h"

namespace halvex {

std::optional<std::string_view> below_root(std::string_view path, std::string_view root_path) {
  const std::string root = path_key(root_path);
  if (path == root) return std::string_view();
  // A key ends in "/" only when it is the lone "/".
  if (root == "/") return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
  // The "/" test keeps siblings with longer names out: root "/a/b" yields "c" for "/a/b/c" but
  // nothing for "/a/bc/x".
  if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return std::nullopt;
}

void push_open_failure(DeleteReport& report, std::string_view path, const platform::OsError& error) {
  if (error.is_link())
    push_failure(report, path, FailureReason::changedSinceShown, kLinkOnTheWayMessage);
  else
    push_io_failure(report, path, error);
}

}  // namespace halvex
