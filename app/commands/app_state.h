#pragma once
// The one state object of the application, built once by the set-up step and shared by
// every command until the process ends. Lock order: `scan`, then `store`, `dupes` or
// `job_cancel`; no other nesting. `cancel_job` never takes `scan`.
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "app/apps/app_catalog.h"
#include "app/apps/installed_apps.h"
#include "app/apps/launcher.h"
#include "app/commands/blocking_pool.h"
#include "app/commands/folder_picker.h"
#include "app/commands/guarded.h"
#include "app/commands/log.h"
#include "core/delete/protected_locations.h"
#include "core/dupes/dupe_records.h"
#include "core/rules/rater.h"
#include "core/rules/rule_set.h"
#include "core/scan/walk.h"
#include "core/store/store.h"
#include "core/tree/scan_tree.h"
#include "core/tree/tree_queries.h"

namespace halvex::commands {

enum class Material : uint8_t { vibrancy = 0, mica = 1, none = 2 };
enum class Platform : uint8_t { macos = 0, windows = 1, linux = 2 };

using CancelFlag = std::atomic<bool>;

// What the commands reach outside the core: the shell's picker and log, and the seams of
// the installed-apps module (tests replace them).
struct AppServices {
  Logger log;
  std::unique_ptr<FolderPicker> picker;  // none: pick_folder answers null
  const apps::AppCatalog* installed_apps = &apps::system_apps();
  const apps::Launcher* launcher = &apps::system_launcher();
};

// What the set-up step hands over.
struct AppSetup {
  RuleSet rules;
  Store store;
  std::string history_file;  // where `store`'s file is, for the words of its failures
  Material material = Material::none;
  Platform platform = Platform::linux;
  AppServices services;
};

struct AppState {
  explicit AppState(AppSetup setup);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Read-only from set-up to the end.
  const RuleSet rules;
  const Material material;
  const Platform platform;
  const std::string history_file;

  Guarded<Store> store;
  SharedGuarded<std::optional<ScanTree>> scan;
  Guarded<std::optional<DupeResult>> dupes;
  // The last `result_id` given out; each new or changed duplicate result takes the next.
  std::atomic<uint64_t> last_dupe_result_id{0};
  Guarded<std::shared_ptr<ScanControl>> scan_control;  // occupied while a walk runs
  // The flags of the running find_dupes / delete_safe jobs, oldest first (JobCancelClaim).
  Guarded<std::vector<std::shared_ptr<CancelFlag>>> job_cancel;
  Guarded<std::optional<std::vector<apps::InstalledApp>>> apps;
  // The last `list_id` given out; each list_apps answer takes the next.
  std::atomic<uint64_t> last_apps_list_id{0};

  AppServices services;
  // The reason texts of `rules`, for the views of the loaded scan.
  const RuleReasons reasons;

  // Declared last: destroyed first, waiting for running commands while the rest is intact.
  BlockingPool pool;
};

// The places no delete or leftover may touch, as they are now: the system's and every account's,
// and the history file with what SQLite keeps beside it.
ProtectedLocations protected_places(const AppState& state);

// The loaded scan held for writing while something is deleted, with the ratings and the
// protected locations that decide that deletion, both as they are when it starts (a link
// made since start-up protects the real place it leads to).
struct DeleteHold {
  LockedRef<std::optional<ScanTree>, std::unique_lock<std::shared_mutex>> scan;
  MarksRater rater;
  ProtectedLocations protected_locations;
};

// Takes the scan's write lock, then reads the marks of the history file now at its place. set_mark
// writes a mark only while it holds that lock for reading, so no mark of this program changes between that
// reading and the end of the deletion. When the marks cannot be read, nothing is held and the
// answer is why: such a deletion deletes nothing.
Result<DeleteHold, std::string> hold_for_delete(AppState& state);

// A job's own cancel flag, listed in `job_cancel` while the job runs. `cancel_job` stops the
// newest job still running: the one whose progress the page shows. When that one ends, Stop
// reaches the one before it, whichever of them ended first (a duplicate search a Safe delete ran
// beside is stopped by the search's own Stop), and a job that ended leaves no flag behind.
class JobCancelClaim {
 public:
  explicit JobCancelClaim(AppState& state);
  ~JobCancelClaim();
  JobCancelClaim(const JobCancelClaim&) = delete;
  JobCancelClaim& operator=(const JobCancelClaim&) = delete;

  const CancelFlag& flag() const { return *flag_; }

 private:
  Guarded<std::vector<std::shared_ptr<CancelFlag>>>& running_;
  std::shared_ptr<CancelFlag> flag_ = std::make_shared<CancelFlag>(false);
};

// Closing the program: the running walk and every running job stop early, not only the newest
// one that Stop reaches, so that none keeps the program from ending.
void stop_every_job(AppState& state);

}  // namespace halvex::commands
