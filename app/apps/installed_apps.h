#pragma once
// The list of installed applications: the entries of a catalog without repeats, sorted, each
// with its leftover folders in the user's application-data folders and its own data folder.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/apps/app_catalog.h"
#include "core/delete/protected_locations.h"
#include "core/types.h"

namespace halvex::apps {

enum class UninstallMethod : uint8_t { deleteBundle = 0, vendorUninstaller = 1 };

struct Leftover {
  std::string path;  // lossy text
  uint64_t bytes = 0;
  bool is_dir = false;
  bool operator==(const Leftover&) const = default;
};

// Where a leftover was found, which deleting it relies on and the list does not show: the exact
// bytes of its path, the folder it was found in (as the system reaches it: no link on the way),
// which folder or file each of them was, and what lay under the mount points inside it, which
// its size leaves out and a deletion keeps.
struct LeftoverPlace {
  std::string real_path;
  std::string base;  // a leftover base, or the folder that holds an app's own data folder
  std::optional<FileIdentity> base_identity;  // none when the base could not be read
  FileIdentity identity;
  std::vector<FileIdentity> left_out;
};

struct InstalledApp {
  std::string id;
  std::string name;
  std::optional<std::string> version;
  std::optional<std::string> publisher;
  std::optional<std::string> bundle_id;  // never set here
  std::optional<std::string> location;
  uint64_t bytes = 0;
  UninstallMethod method = UninstallMethod::vendorUninstaller;
  std::vector<Leftover> leftovers;
  std::vector<LeftoverPlace> leftover_places;  // where each of `leftovers` was found, in order
  // The list it was shown in: an uninstall names it, and acts only on what that list showed.
  uint64_t list_id = 0;
};

// The folders leftovers are looked for in, in order: roaming then local application data.
std::vector<std::string> leftover_bases();

// The entries without repeats (same lower-cased name and same version): the first stays.
std::vector<UninstallEntry> without_repeats(std::vector<UninstallEntry> entries);
// The catalog's entries without repeats. Never fails.
std::vector<UninstallEntry> enumerate_installed_apps(const AppCatalog& catalog);
// The entries as records with their leftovers (LeftoverFinder over every entry read), sorted
// by compare_apps. Never fails.
std::vector<InstalledApp> list_installed_apps(const AppCatalog& catalog, const std::vector<std::string>& bases,
                                              const ProtectedLocations& protected_locations);
// Larger bytes first; then lower-cased name by UTF-8 bytes.
bool compare_apps(const InstalledApp& a, const InstalledApp& b);

// A found leftover: where it is, and what the list shows of it (whose text may not keep the
// exact bytes of its path).
struct FoundLeftover {
  LeftoverPlace place;
  Leftover shown;
};

// Finds the leftovers of installed apps: what belongs to one app alone. Each base, and the
// folder that holds each app's own data folder, is resolved once as the system reaches it (a
// linked ~/.config or home is the user's own set-up; one that does not exist is left out, and
// so is one whose content is the system's or many places' (holds_system_or_shared: "/", a
// system folder, /home), and leftovers are found, shown and known at their real place below it. The candidates of an
// app, in order: for each base, the base joined with its name, then with its publisher and its
// name; then its own data folder. Dropped before the disk is looked at:
// - for an app whose source keeps data in a folder of its own (Flatpak), all but that folder;
// - a name or publisher that is not one folder name (empty or blank included), or that names a
//   folder the desktop shares between apps (is_shared_desktop_name);
// - a place that is not strictly inside its base, or that is a base or holds one;
// - a protected location;
// - a place that another installed app also names, or one inside or above such a place: both
//   apps lose it.
class LeftoverFinder {
 public:
  // `installed`: every entry the system lists, repeats included.
  LeftoverFinder(const std::vector<UninstallEntry>& installed, std::vector<std::string> bases,
                 ProtectedLocations protected_locations);
  // The existing leftovers of one entry, each once, reached as a deletion reaches them
  // (reach_checked): links and mount points are never leftovers, nor is anything reached
  // through a link or a mount point below its base. Never fails.
  std::vector<FoundLeftover> find_paths(const UninstallEntry& entry) const;
  // The same as shown.
  std::vector<Leftover> find(const UninstallEntry& entry) const;
  // The places that may hold a leftover of this entry alone, whether or not anything is there
  // now: the candidates that pass every test that does not look at the disk, each once.
  std::vector<std::string> own_places(const UninstallEntry& entry) const;

 private:
  struct Candidate {
    std::string base;  // the folder it is looked for in, resolved
    std::vector<std::string> names;  // from the base down to it
    std::string path;
  };
  std::vector<Candidate> candidates(const UninstallEntry& entry) const;
  std::vector<Candidate> own_candidates(const UninstallEntry& entry) const;
  std::optional<FoundLeftover> look_at(const Candidate& c) const;
  bool named_by_another(const std::string& key, const std::string& id) const;
  bool one_apps_place(const Candidate& c) const;

  std::vector<std::string> bases_;
  std::vector<std::string> base_keys_;  // every folder leftovers are looked for in
  std::map<std::string, std::string> data_homes_;  // folder of an app's data folder -> resolved
  ProtectedLocations protected_;
  std::map<std::string, std::set<std::string>> owners_;  // candidate key -> ids of the apps naming it
};

// A folder or file name that the desktop keeps directly in ~/.config or ~/.local/share for
// every program (menus, icons, keyrings, Flatpak, settings of the toolkits, ...), never one
// app's leftover. Compared as file names are: exact bytes.
bool is_shared_desktop_name(std::string_view name);

}  // namespace halvex::apps
