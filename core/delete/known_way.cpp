#include "core/delete/known_way.h"

#include <algorithm>

#include "core/path_key.h"
#include "core/platform/volume_rule.h"

namespace halvex {

namespace {

using platform::DirAccess;
using platform::Fd;
using platform::Metadata;

// Whether every name of `way` (the root's own, when it is the target) names one entry directly
// inside a folder; otherwise an invalid-argument row for `row_path`. ".." or a separator would
// lead up or elsewhere.
bool leads_down(const KnownWay& way, std::string_view row_path, DeleteReport& report) {
  auto plain = [](const WayStep& step) { return is_plain_file_name(step.name); };
  if (way.steps.empty() ? is_plain_file_name(platform::file_name(way.root))
                        : std::all_of(way.steps.begin(), way.steps.end(), plain))
    return true;
  push_io_failure(report, row_path, platform::OsError::invalid_argument());
  return false;
}

bool matches(const Metadata& meta, const std::optional<FileIdentity>& shown) {
  return shown && same_identity(meta, *shown);
}

// A folder opened on the way, and the device of the way's root (none above the root).
struct Holder {
  Fd dir;
  std::optional<uint64_t> volume;
};

// Opens, as a base, the root of `way` and then the first `count` folders of its steps, each
// relative to the one before; the last one opened. The root is opened without following a link
// and compared with its identity; so is every folder below it, which must also be on the root's
// device and no mount point. With `count` none, the folder above the root, which was never
// shown: only links are refused on the way there. Anything else adds one row naming `row_path`.
std::optional<Holder> open_folders(const KnownWay& way, std::optional<size_t> count, std::string_view row_path,
                                   DeleteReport& report) {
  std::string start = count ? way.root : platform::parent_path(way.root);
  auto dir = platform::open_dir_without_links(start.empty() ? "." : start);
  if (!dir) {
    push_open_failure(report, row_path, dir.error());
    return std::nullopt;
  }
  if (!count) return Holder{std::move(dir).value(), std::nullopt};
  auto root = platform::metadata_of(*dir);
  if (!root) {
    push_io_failure(report, row_path, root.error());
    return std::nullopt;
  }
  if (!matches(*root, way.root_identity)) {
    push_failure(report, row_path, FailureReason::changedSinceShown, way.texts->root);
    return std::nullopt;
  }
  Holder out{std::move(dir).value(), root->device};
  for (size_t i = 0; i < *count; ++i) {
    const WayStep& step = way.steps[i];
    auto next = platform::open_subfolder_without_link(out.dir, step.name);
    if (!next) {
      push_open_failure(report, row_path, next.error());
      return std::nullopt;
    }
    auto meta = platform::metadata_of(*next);
    if (!meta) {
      push_io_failure(report, row_path, meta.error());
      return std::nullopt;
    }
    // A bind mount keeps the device of what it shows: only the mount-root flag gives it away.
    if (platform::stays_on_volume(*meta, root->device) != platform::OnVolume::enter) {
      push_failure(report, row_path, FailureReason::changedSinceShown, kOtherVolumeOnTheWayMessage);
      return std::nullopt;
    }
    if (step.identity && !same_identity(*meta, *step.identity)) {
      push_failure(report, row_path, FailureReason::changedSinceShown, way.texts->target);
      return std::nullopt;
    }
    out.dir = std::move(next).value();
  }
  return out;
}

}  // namespace

bool same_identity(const Metadata& meta, const FileIdentity& identity) {
  return meta.device == identity.device && meta.inode == identity.inode;
}

FileIdentity identity_of(const Metadata& meta) { return {meta.device, meta.inode}; }

std::string KnownWay::path() const {
  std::string out = root;
  for (const WayStep& step : steps) out = platform::join_path(out, step.name);
  return out;
}

std::optional<KnownWay> way_below(const std::string& root, std::optional<FileIdentity> root_identity,
                                  std::string_view path, std::optional<FileIdentity> target,
                                  const ChangedTexts& texts) {
  auto relative = below_root(path, root);
  if (!relative) return std::nullopt;
  KnownWay way{root, root_identity, {}, &texts};
  while (!relative->empty()) {
    const size_t end = std::min(relative->find('/'), relative->size());
    const std::string_view name = relative->substr(0, end);
    relative->remove_prefix(std::min(end + 1, relative->size()));
    if (name.empty() || name == ".") continue;
    // A way only goes down: ".." could lead out of the root while its text still looks inside.
    if (name == "..") return std::nullopt;
    way.steps.push_back({std::string(name), std::nullopt});
  }
  // A path that is the root itself is known as the root is.
  if (!way.steps.empty()) way.steps.back().identity = target;
  return way;
}

std::optional<Reached> reach(const KnownWay& way, std::string_view row_path, DeleteReport& report) {
  if (!leads_down(way, row_path, report)) return std::nullopt;
  // The root itself is read in the folder above it; a target below it in the last folder.
  const std::optional<size_t> above = way.steps.empty() ? std::nullopt : std::optional(way.steps.size() - 1);
  auto holder = open_folders(way, above, row_path, report);
  if (!holder) return std::nullopt;
  Reached out{std::move(holder->dir), way.steps.empty() ? platform::file_name(way.root) : way.steps.back().name, {},
              holder->volume};
  auto meta = platform::metadata_at(out.holder, out.name, /*follow_links=*/false);
  if (!meta) {
    push_io_failure(report, row_path, meta.error());
    return std::nullopt;
  }
  // A root is always known; a target below it may be known by its name alone.
  if ((way.target_identity() || way.steps.empty()) && !matches(*meta, way.target_identity())) {
    // A link in its place is said as such: it is never followed, whatever it leads to.
    push_failure(report, row_path, FailureReason::changedSinceShown,
                 meta->kind == platform::EntryKind::link ? kNowLinkMessage
                 : way.steps.empty()                      ? way.texts->root
                                                          : way.texts->target);
    return std::nullopt;
  }
  out.meta = std::move(meta).value();
  return out;
}

std::optional<Reached> reach_checked(const KnownWay& way, const std::string& path, const ProtectedLocations& locations,
                                     LinkAtEnd links, DeleteReport& report) {
  // Judged on the way itself: the root as it is reached and the names below it.
  if (is_protected(locations, way.path())) {
    push_failure(report, path, FailureReason::guarded, kProtectedMessage);
    return std::nullopt;
  }
  auto reached = reach(way, path, report);
  if (!reached) return std::nullopt;
  // A protected folder reached by another path (the source of a bind mount) is still itself.
  if (reached->meta.kind != platform::EntryKind::link && locations.has_identity(identity_of(reached->meta))) {
    push_failure(report, path, FailureReason::guarded, kProtectedMessage);
    return std::nullopt;
  }
  if (reached->meta.kind == platform::EntryKind::link && links == LinkAtEnd::refused) {
    push_failure(report, path, FailureReason::changedSinceShown, kNowLinkMessage);
    return std::nullopt;
  }
  // A mount point, or anything on another device than the root, is another place's data.
  if (reached->volume && reached->meta.kind != platform::EntryKind::link &&
      platform::stays_on_volume(reached->meta, *reached->volume) == platform::OnVolume::skip) {
    push_failure(report, path, FailureReason::notAllowed, kMountedMessage);
    return std::nullopt;
  }
  return reached;
}

std::optional<OpenedFile> open_known_file(const KnownWay& way, const std::string& path,
                                          const ProtectedLocations& locations, std::string_view folder_message,
                                          DeleteReport& report) {
  auto reached = reach_checked(way, path, locations, LinkAtEnd::refused, report);
  if (!reached) return std::nullopt;
  if (reached->meta.kind == platform::EntryKind::folder) {
    push_failure(report, path, FailureReason::notAllowed, folder_message);
    return std::nullopt;
  }
  auto file = platform::open_regular_file_at(reached->holder, reached->name);
  if (!file) {
    if (file.error().is_not_regular_file())
      push_failure(report, path, FailureReason::changedSinceShown, way.texts->target);
    else
      push_open_failure(report, path, file.error());
    return std::nullopt;
  }
  // The very entry checked, not one swapped in between.
  auto meta = platform::metadata_of(*file);
  if (!meta || !same_identity(*meta, identity_of(reached->meta))) {
    push_failure(report, path, FailureReason::changedSinceShown, way.texts->target);
    return std::nullopt;
  }
  return OpenedFile{std::move(reached->holder), std::move(reached->name), std::move(file).value(),
                    std::move(meta).value()};
}

std::optional<Fd> open_known_folder(const KnownWay& way, std::string_view row_path, DeleteReport& report,
                                    DirAccess access) {
  auto opened = open_folders(way, way.steps.size(), row_path, report);
  if (!opened) return std::nullopt;
  if (access == DirAccess::base) return std::move(opened->dir);
  auto listing = platform::reopen_dir(opened->dir, access);
  if (!listing) {
    push_io_failure(report, row_path, listing.error());
    return std::nullopt;
  }
  return std::move(listing).value();
}

FileDeleted delete_known_file(const KnownWay& way, const std::string& path, const Metadata& checked,
                              DeleteReport& report) {
  auto reached = reach(way, path, report);
  if (!reached) return {};
  if (!same_identity(reached->meta, identity_of(checked))) {
    push_failure(report, path, FailureReason::changedSinceShown, kChangedWhileCheckedMessage);
    return {};
  }
  return delete_one_file_at(reached->holder, reached->name, path, checked, report);
}

}  // namespace halvex
