#include "core/delete/known_way.h"

#include <algorithm>

#include "core/path_key.h"
#include "core/platform/volume_rule.h"

namespace halvex {

namespace {

using platform::DirAccess;
using platform::Fd;
using platform::Metadata;

// The last component of `path` when it names an entry that can be deleted; otherwise an
// invalid-argument row and nothing.
std::optional<std::string> deletable_name(const std::string& path, DeleteReport& report) {
  std::string name = platform::file_name(path);
  if (is_plain_file_name(name)) return name;
  push_io_failure(report, path, platform::OsError::invalid_argument());
  return std::nullopt;
}

bool matches(const Metadata& meta, const std::optional<FileIdentity>& shown) {
  return shown && same_identity(meta, *shown);
}

// A folder opened on the way, and the device of the way's root.
struct OpenedFolder {
  Fd dir;
  uint64_t root_device = 0;
};

// The root of `way` and the first `count` folders of its steps, each opened as a base relative
// to the one before and checked; the last one opened.
std::optional<OpenedFolder> open_folders(const KnownWay& way, size_t count, std::string_view row_path,
                                         DeleteReport& report) {
  auto dir = platform::open_dir_without_links(way.root);
  if (!dir) {
    push_open_failure(report, row_path, dir.error());
    return std::nullopt;
  }
  auto root = platform::metadata_of(*dir);
  if (!root) {
    push_io_failure(report, row_path, root.error());
    return std::nullopt;
  }
  if (!matches(*root, way.root_identity)) {
    push_failure(report, row_path, FailureReason::changedSinceScan, way.texts->root);
    return std::nullopt;
  }
  OpenedFolder out{std::move(dir).value(), root->device};
  for (size_t i = 0; i < count; ++i) {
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
    if (platform::stays_on_volume(*meta, out.root_device) != platform::OnVolume::enter) {
      push_failure(report, row_path, FailureReason::changedSinceScan, kOtherVolumeOnTheWayMessage);
      return std::nullopt;
    }
    if (step.identity && !same_identity(*meta, *step.identity)) {
      push_failure(report, row_path, FailureReason::changedSinceScan, way.texts->target);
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
    way.steps.push_back({std::string(name), std::nullopt});
  }
  // A path that is the root itself is known as the root is.
  if (!way.steps.empty()) way.steps.back().identity = target;
  return way;
}

std::optional<Reached> reach(const KnownWay& way, std::string_view row_path, DeleteReport& report) {
  Reached out;
  std::string_view changed;
  if (way.steps.empty()) {
    // The root itself: the folders above it were never shown, so only links are refused there.
    auto name = deletable_name(way.root, report);
    if (!name) return std::nullopt;
    auto holder = platform::open_parent_without_links(way.root);
    if (!holder) {
      push_open_failure(report, row_path, holder.error());
      return std::nullopt;
    }
    out.holder = std::move(holder).value();
    out.name = std::move(*name);
    changed = way.texts->root;
  } else {
    auto holder = open_folders(way, way.steps.size() - 1, row_path, report);
    if (!holder) return std::nullopt;
    out.holder = std::move(holder->dir);
    out.name = way.steps.back().name;
    out.volume = holder->root_device;
    changed = way.texts->target;
  }
  auto meta = platform::metadata_at(out.holder, out.name, /*follow_links=*/false);
  if (!meta) {
    push_io_failure(report, row_path, meta.error());
    return std::nullopt;
  }
  // A root is always known; a target below it may be known by its name alone.
  if ((way.target_identity() || way.steps.empty()) && !matches(*meta, way.target_identity())) {
    push_failure(report, row_path, FailureReason::changedSinceScan, changed);
    return std::nullopt;
  }
  out.meta = std::move(meta).value();
  return out;
}

std::optional<Reached> reach_checked(const KnownWay& way, const std::string& path, const ProtectedLocations& locations,
                                     LinkAtEnd links, DeleteReport& report) {
  if (is_protected(locations, path)) {
    push_failure(report, path, FailureReason::guarded, kProtectedMessage);
    return std::nullopt;
  }
  auto reached = reach(way, path, report);
  if (!reached) return std::nullopt;
  if (reached->meta.kind == platform::EntryKind::link && links == LinkAtEnd::refused) {
    push_failure(report, path, FailureReason::changedSinceScan, kNowLinkMessage);
    return std::nullopt;
  }
  if (reached->volume && platform::mounted_here(reached->meta, *reached->volume)) {
    push_failure(report, path, FailureReason::notAllowed, kMountedFileMessage);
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
      push_failure(report, path, FailureReason::changedSinceScan, way.texts->target);
    else
      push_open_failure(report, path, file.error());
    return std::nullopt;
  }
  // The very entry checked, not one swapped in between.
  auto meta = platform::metadata_of(*file);
  if (!meta || !same_identity(*meta, identity_of(reached->meta))) {
    push_failure(report, path, FailureReason::changedSinceScan, way.texts->target);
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
    push_failure(report, path, FailureReason::changedSinceScan, kChangedWhileCheckedMessage);
    return {};
  }
  return delete_one_file_at(reached->holder, reached->name, path, checked, report);
}

}  // namespace halvex
