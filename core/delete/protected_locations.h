#pragma once
// The system and account locations that no deletion may touch: as path keys, and the folders
// among them as they are now also by identity, so that a folder reached by another path (a
// bind mount's source) is known too.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/path_key.h"
#include "core/types.h"

namespace halvex {

struct FileIdentityHash {
  size_t operator()(const FileIdentity& id) const noexcept {
    return std::hash<uint64_t>()(id.inode) ^ (std::hash<uint64_t>()(id.device) * 0x9e3779b97f4a7c15ull);
  }
};

// Every set is looked up by key, so a delete pays the same for a long account list as for a
// short one.
class ProtectedLocations {
 public:
  explicit ProtectedLocations(PathStyle style = PathStyle::linux) : style_(style) {}

  // Protected itself and with every folder above it; what lies inside is not.
  void add_account(const std::string& key);
  // An account location whose content is one person's (a home folder, the user folders):
  // what lies directly inside it, or inside a folder above it, is nobody's leftover.
  void add_personal(const std::string& key);
  // An account location that holds the places of many accounts or programs (/home, /media,
  // /mnt, /tmp): what lies directly inside it is nobody's leftover.
  void add_shared(const std::string& key);
  // Protected itself, with every folder above it and with everything inside it.
  void add_system(const std::string& key);
  // A protected folder as it is now, wherever it is reached: itself, never what is inside.
  void add_identity(const FileIdentity& identity) { identities_.insert(identity); }

  PathStyle style() const { return style_; }
  bool account_at_or_above(const std::string& key) const;
  bool personal_at_or_above(const std::string& key) const;
  bool shared_at_or_above(const std::string& key) const;
  // At, inside or above a system location.
  bool touches_system(const std::string& key) const;
  bool has_identity(const FileIdentity& identity) const { return identities_.contains(identity); }

 private:
  PathStyle style_;
  std::unordered_set<std::string> account_, above_account_;
  std::unordered_set<std::string> personal_, above_personal_;
  std::unordered_set<std::string> shared_, above_shared_;
  std::unordered_set<std::string> system_, above_system_;
  std::unordered_set<FileIdentity, FileIdentityHash> identities_;
};

// The locations of this system as they are now, for every account: the system folders; each
// home folder (the current profile, every home in the account database, every folder directly
// in /home) with its usual folders and the user folders its desktop names (user-dirs.dirs),
// each at its path, at the real place a link leads to and by identity. Built again for every
// deletion, so that a link or a bind mount made since protects what it leads to. Never fails:
// without a profile folder its keys become the bare suffixes.
ProtectedLocations build_protected_locations();
// Adds the history file and what SQLite keeps beside it (its log, the log's index, its journal)
// as system locations, at the path given and at the real place of their folder: deleting one,
// or a folder holding one, would pull the file from under SQLite.
void protect_history_file(ProtectedLocations& out, const std::string& file);
// The lists for a given profile key (path_key of the profile folder, or ""), by path only:
// the system folders, the shared account folders, the profile and its usual folders.
ProtectedLocations protected_locations_for(std::string_view profile_key);

// Whether `path` is a drive root ("/" on Linux), a protected location, or a folder above
// one. Compares path keys only; no file-system access.
bool is_protected(const ProtectedLocations& locations, std::string_view path);

// Whether what lies directly inside the folder `path` belongs to the system, to many places or
// to one person: the drive root, a system location or a folder inside or above one, a shared
// account folder, a home folder or user folder, or a folder above one of those. Such a folder
// holds no one app's own data.
bool holds_system_or_shared(const ProtectedLocations& locations, std::string_view path);

}  // namespace halvex
