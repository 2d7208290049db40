#pragma once
// The one way in of every deletion. A target is reached from a folder the user was shown,
// known by the identity it had then, one folder at a time relative to its parent: no link is
// followed, no folder on the way may be a mount point or on another device than that root,
// and every folder (and the target) whose identity was recorded when it was shown must still
// be that one. The same path may lead elsewhere since (a folder moved aside and another
// renamed into its place, or a mount made over it); then one row says so and nothing is
// reached.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/delete/checks.h"
#include "core/delete/protected_locations.h"
#include "core/delete/remove.h"
#include "core/delete/report.h"
#include "core/platform/fs.h"
#include "core/platform/no_links.h"
#include "core/types.h"

namespace halvex {

// What a row says when a folder or the target found on the way is not the one shown.
struct ChangedTexts {
  std::string_view root;      // the root is now another folder
  std::string_view target;    // a folder on the way, or the target, is now another one
  std::string_view left_out;  // it lay under a mount point when shown, so it was never shown
};

inline constexpr std::string_view kOtherVolumeMessage = "It is on another volume, which the scan did not enter.";

inline constexpr ChangedTexts kChangedSinceScan{kNotTheScannedFolderMessage, "The folder changed since the scan.",
                                                kOtherVolumeMessage};
inline constexpr ChangedTexts kChangedSinceSearch{"The searched folder is no longer the one that was searched.",
                                                  "The file changed since the search.",
                                                  "It was on another volume, which the search did not enter."};
inline constexpr ChangedTexts kChangedSinceAppList{
    "The folder it was found in changed since the apps were listed.", "It changed since the apps were listed.",
    "Something was mounted on it when the apps were listed, so what lies under it was never shown."};

inline constexpr std::string_view kChangedWhileCheckedMessage = "It changed while it was being checked.";

// One name on the way down from the root, with the identity its entry had when it was shown,
// where that was recorded (otherwise only its place is checked).
struct WayStep {
  std::string name;
  std::optional<FileIdentity> identity;
};

// A target as the user was shown it: a root folder, and the names from it down to the target.
struct KnownWay {
  std::string root;                           // the root's path, opened without following a link
  std::optional<FileIdentity> root_identity;  // as shown; none: never shown, so never reached
  std::vector<WayStep> steps;                 // from the root down to the target; none: the root itself
  const ChangedTexts* texts = &kChangedSinceScan;

  // The target's path: the root joined with every step.
  std::string path() const;
  // The target as it was shown, when that was recorded.
  const std::optional<FileIdentity>& target_identity() const {
    return steps.empty() ? root_identity : steps.back().identity;
  }
};

// The way from `root` to `path` (the root itself or a path below it, compared by the root's
// key), the folders between known only by their place and the target as `target` when given;
// none when `path` does not lie there.
std::optional<KnownWay> way_below(const std::string& root, std::optional<FileIdentity> root_identity,
                                  std::string_view path, std::optional<FileIdentity> target,
                                  const ChangedTexts& texts);

// A target reached: the folder that holds it, and its own entry there as it is now.
struct Reached {
  platform::Fd holder;      // opened as a base
  std::string name;         // the target's name in it
  platform::Metadata meta;  // the target's own metadata (a link not followed)
  // The device a folder target must be on, and no mount point: the root's; none when the
  // target is the root itself, which was shown as it is.
  std::optional<uint64_t> volume;
};

// Reaches the target of `way`. The root is opened without following a link and compared with
// its identity; so is every folder below it, which must also be on the root's device and no
// mount point; then the target's own entry is read in the last of them and compared with its
// identity. The root itself is read in its parent, opened without following a link. Anything
// else adds one row naming `row_path` and returns nothing.
std::optional<Reached> reach(const KnownWay& way, std::string_view row_path, DeleteReport& report);

// Whether a link found at the end of a way is deleted itself (a name the user chose among a
// folder's files) or refused as a change since it was shown.
enum class LinkAtEnd : uint8_t { refused, deleted };

// Every check before the target of `way` (at `path`) is deleted, in one pass on the one way
// in: it lies below the root (a way only goes down), it is no protected location (judged on
// the way's own path), it is reached as above, it is no link (unless `links` lets a link be
// deleted itself) and it is neither a mount point nor on another device than the root.
// Otherwise one row and nothing.
std::optional<Reached> reach_checked(const KnownWay& way, const std::string& path, const ProtectedLocations& locations,
                                     LinkAtEnd links, DeleteReport& report);

// A file that is read before it is deleted: the folder it was reached in, and the regular file
// itself opened there without following a link or blocking.
struct OpenedFile {
  platform::Fd folder;
  std::string name;
  platform::Fd file;
  platform::Metadata meta;
};

// reach_checked for a file to be read and then deleted: a folder found there gives
// `folder_message` (notAllowed); anything else that is no regular file, or a file other than
// the entry checked, is a change since it was shown. Otherwise one row and nothing.
std::optional<OpenedFile> open_known_file(const KnownWay& way, const std::string& path,
                                          const ProtectedLocations& locations, std::string_view folder_message,
                                          DeleteReport& report);

// The folder `way` leads to, opened (as a base or for listing) through reach and checked to be
// the folder reached; otherwise one row and nothing.
std::optional<platform::Fd> open_known_folder(const KnownWay& way, std::string_view row_path, DeleteReport& report,
                                              platform::DirAccess access = platform::DirAccess::base);

// Deletes the file or link `way` leads to (at `path`), whose metadata as checked before
// deleting is `checked`: reached as above, and refused with one row when the entry found is
// not the one checked.
FileDeleted delete_known_file(const KnownWay& way, const std::string& path, const platform::Metadata& checked,
                              DeleteReport& report);

bool same_identity(const platform::Metadata& meta, const FileIdentity& identity);
FileIdentity identity_of(const platform::Metadata& meta);

}  // namespace halvex
