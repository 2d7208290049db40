#include "core/delete/checks.h"

#include "core/path_key.h"
#include "core/platform/no_links.h"

namespace halvex {

std::optional<std::string_view> below_root(std::string_view path, std::string_view root_path) {
  const std::string root = path_key(root_path);
  if (path == root) return std::string_view();
  // A key ends in "/" only when it is the lone "/".
  if (root == "/") return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
  if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return std::nullopt;
}

void push_open_failure(DeleteReport& report, std::string_view path, const platform::OsError& error) {
  if (error.is_link())
    push_failure(report, path, FailureReason::changedSinceScan, kLinkOnTheWayMessage);
  else
    push_io_failure(report, path, error);
}

std::optional<platform::Metadata> check_before_delete(const std::string& target, const std::string& root,
                                                      const ProtectedLocations& locations, DeleteReport& report) {
  const std::string target_key = path_key(target);
  if (!below_root(target_key, root)) {
    push_failure(report, target, FailureReason::guarded, kOutsideRootMessage);
    return std::nullopt;
  }
  if (is_protected(locations, target)) {
    push_failure(report, target, FailureReason::guarded, kProtectedMessage);
    return std::nullopt;
  }
  auto meta = platform::metadata(target, /*follow_links=*/false);
  // A target deeper than a path may be long is read through its folder opened name by name,
  // which fails on a link on the way.
  const bool too_long = !meta && meta.error().is_name_too_long();
  if (too_long) meta = platform::metadata_without_links(target);
  if (!meta) {
    push_open_failure(report, target, meta.error());
    return std::nullopt;
  }
  if (meta->kind == platform::EntryKind::link) {
    push_failure(report, target, FailureReason::changedSinceScan, kNowLinkMessage);
    return std::nullopt;
  }
  // Any folder above the target that now resolves elsewhere shows up as a different path.
  // A path too long for the system to resolve was opened above without meeting a link.
  auto canonical = canonical_path(target);
  if (too_long && !canonical && canonical.error().is_name_too_long()) return std::move(meta).value();
  if (!canonical) {
    push_io_failure(report, target, canonical.error());
    return std::nullopt;
  }
  // Compared by this system's key, which keeps every byte: names that differ in letter case
  // or in bytes that are not valid text are different folders here, so a link to one of them
  // leads elsewhere.
  if (path_key(*canonical) != target_key) {
    push_failure(report, target, FailureReason::changedSinceScan, kLinkOnTheWayMessage);
    return std::nullopt;
  }
  return std::move(meta).value();
}

}  // namespace halvex
