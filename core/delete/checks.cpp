#include "core/delete/checks.h"

#include <cerrno>

#include "core/path_key.h"
#include "core/platform/no_links.h"

namespace halvex {

namespace {

bool is_inside(std::string_view target_key, std::string_view root_key) {
  if (target_key == root_key) return true;
  std::string prefix(root_key);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix += '/';
  return target_key.starts_with(prefix);
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::optional<platform::Metadata> check_before_delete(const std::string& target, const std::string& root,
                                                      const ProtectedLocations& locations, DeleteReport& report) {
  const std::string target_key = path_key(target);
  if (!is_inside(target_key, path_key(root))) {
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
  const bool too_long = !meta && meta.error().code == ENAMETOOLONG;
  if (too_long) meta = platform::metadata_without_links(target);
  if (!meta) {
    if (meta.error().code == ELOOP)
      push_failure(report, target, FailureReason::changedSinceScan, kLinkOnTheWayMessage);
    else
      push_io_failure(report, target, meta.error());
    return std::nullopt;
  }
  if (meta->kind == platform::EntryKind::link) {
    push_failure(report, target, FailureReason::changedSinceScan, kNowLinkMessage);
    return std::nullopt;
  }
  // Any folder above the target that now resolves elsewhere shows up as a different path.
  // A path too long for the system to resolve was opened above without meeting a link.
  auto canonical = canonical_path(target);
  if (too_long && !canonical && canonical.error().code == ENAMETOOLONG) return std::move(meta).value();
  if (!canonical) {
    push_io_failure(report, target, canonical.error());
    return std::nullopt;
  }
  // Compared byte for byte, not by key: names that differ in letter case or in bytes that
  // are not valid text are different folders here, so a link to one of them leads elsewhere.
  if (without_trailing_slashes(*canonical) != without_trailing_slashes(target)) {
    push_failure(report, target, FailureReason::changedSinceScan, kLinkOnTheWayMessage);
    return std::nullopt;
  }
  return std::move(meta).value();
}

}  // namespace halvex
