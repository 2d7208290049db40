// Every deletion acts on the very folder, copy or leftover the user was shown: a folder put in
// its place after it was shown (renamed there, or mounted over it) keeps its files, whatever
// its path.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>

#include "command_harness.h"
#include "core/delete/tree_delete.h"
#include "support/private_mounts.h"
#include "support/raw_db.h"
#include "support/scoped_env.h"

using namespace halvex;
using namespace halvex::test;

namespace {

namespace fs = std::filesystem;

// How another folder takes the place of the one that was shown.
enum class Swap { rename, bind_mount };

const char* swap_name(Swap swap) { return swap == Swap::rename ? "renamed into its place" : "mounted over it"; }

// Puts `other` where `shown` is: `shown` moved aside to `aside` and `other` renamed into its
// path, or `other` bind-mounted over it (in a child with mounts of its own). False when the
// mount is refused.
bool put_in_place(Swap swap, const std::string& other, const std::string& shown, const std::string& aside) {
  if (swap == Swap::bind_mount) return bind_mount(other, shown);
  fs::rename(shown, aside);
  fs::rename(other, shown);
  return true;
}

// One run of a scenario: its data folder, a harness, and what it found wrong.
struct Scene {
  Swap swap;
  const TempDir& data;
  CommandHarness& h;
  Failures& failures;
  bool refused = false;

  // Puts `other` where `shown` is (put_in_place, `shown` moved aside into the data folder);
  // false when the mount is refused, and the scenario then stops.
  bool put(const std::string& other, const std::string& shown) {
    refused = !put_in_place(swap, other, shown, data / "aside");
    return !refused;
  }
};

// Runs `scenario` once renamed and once mounted, each time in a fresh data folder with a
// fresh harness: a bind mount in a child with private mounts (not tried where mounts cannot be
// made), a rename right here. What the scenario notes in its failures must be nothing.
void for_each_swap(const std::function<void(Scene&)>& scenario) {
  for (Swap swap : {Swap::rename, Swap::bind_mount}) {
    SCOPED_TRACE(swap_name(swap));
    TempDir data;
    const auto run = [&] {
      CommandHarness h;
      Failures failures;
      Scene scene{swap, data, h, failures};
      scenario(scene);
      return scene.refused ? std::string(kCannotMount) : failures.text();
    };
    if (swap == Swap::rename) {
      EXPECT_EQ(run(), "");
      continue;
    }
    const std::string answer = run_with_private_mounts(run);
    if (answer == kCannotMount) {
      std::cout << "mounts cannot be made here: " << swap_name(swap) << " not tried\n";
      continue;
    }
    EXPECT_EQ(answer, "");
  }
}

// The same for each case of a table (each with a `what` to name it).
template <class Case, size_t N>
void for_each_case_and_swap(const Case (&cases)[N], const std::function<void(const Case&, Scene&)>& scenario) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for_each_swap([&](Scene& s) { scenario(c, s); });
  }
}

// The parsed answer of a call in a scenario, or null after noting its failure.
json answer_of(CommandHarness& h, Failures& failures, const std::string& name, const json& args) {
  const Answer a = h.call(name, args);
  failures.check(a.ok, name + " failed: " + a.text);
  return a.ok ? json::parse(a.text) : json();
}

// Whether `report` holds exactly one row, for `path`, with that reason and message.
bool one_row(const json& report, const std::string& path, const std::string& reason, const std::string& message) {
  const json& rows = report["failures"];
  return rows.size() == 1 && rows[0]["path"] == path && rows[0]["reason"] == reason && rows[0]["message"] == message;
}

bool has_row(const json& report, const std::string& path, const std::string& reason, const std::string& message) {
  for (const json& row : report["failures"])
    if (row["path"] == path && row["reason"] == reason && row["message"] == message) return true;
  return false;
}

const std::string kNotTheScannedFolder = "The scanned folder is no longer the one that was scanned.";
const std::string kFolderChanged = "The folder changed since the scan.";
const std::string kFolderKept = "Some items inside were left in place, so the folder was kept.";
// A folder on the way that is now a mount point is refused as such, before its identity.
const std::string kOtherVolumeOnTheWay = "A folder on the way to it is now another volume.";

// The position in the group of the copy whose path ends with `suffix`.
uint32_t copy_index(const json& group, const std::string& suffix) {
  for (uint32_t i = 0; i < group["files"].size(); ++i)
    if (group["files"][i]["path"].get<std::string>().ends_with(suffix)) return i;
  ADD_FAILURE() << "no copy " << suffix;
  return UINT32_MAX;
}

}  // namespace

TEST(KnownByIdentity, TheScannedFolderItselfIsTheOneThatWasScanned) {
  for_each_swap([](Scene& s) {
    const std::string root = s.data / "p/node_modules", other = s.data / "other";
    write_file(root + "/pkg/index.js", 10);
    write_file(other + "/pkg/keep.js", 10);
    scan(s.h, root);
    s.failures.check(answer_of(s.h, s.failures, "get_node", {{"id", 0}})["rating"] == "safe", "not rated Safe");
    if (!s.put(other, root)) return;
    const json outcome = answer_of(s.h, s.failures, "delete_safe", {{"ids", {0}}, {"onProgress", "__CHANNEL__:2"}});
    s.failures.check(path_exists(root + "/pkg/keep.js"), "the other folder's file was deleted");
    s.failures.check(one_row(outcome["report"], root, "changedSinceShown", kNotTheScannedFolder),
                     "not refused as another folder: " + outcome["report"].dump());
    s.failures.check(outcome["report"]["filesDeleted"] == 0 && outcome["report"]["foldersDeleted"] == 0,
                     "something was deleted");
  });
}

TEST(KnownByIdentity, AFolderOfTheTreeSwappedForAnotherKeepsTheOthersFiles) {
  // root/cache (marked Safe) and root/keep (marked Critical); after the scan, keep takes the
  // place of cache, or of cache/obj inside it.
  struct Case {
    const char* what;
    std::string chosen;    // the folder chosen for deletion
    std::string replaced;  // the folder whose place `keep` takes
  };
  const Case cases[] = {
      {"the chosen folder", "cache", "cache"},
      {"a folder inside the chosen one", "cache", "cache/obj"},
  };
  for_each_case_and_swap<Case>(cases, [&](const Case& c, Scene& s) {
    const std::string root = s.data / "r";
    write_file(root + "/cache/top.bin", 10);
    write_file(root + "/cache/obj/o.bin", 10);
    write_file(root + "/keep/precious.txt", 10);
    const std::string replaced = root + "/" + c.replaced, chosen = root + "/" + c.chosen;
    scan(s.h, root);
    answer_of(s.h, s.failures, "set_mark", {{"id", child_id(s.h, 0, "cache")}, {"rating", "safe"}});
    answer_of(s.h, s.failures, "set_mark", {{"id", child_id(s.h, 0, "keep")}, {"rating", "critical"}});
    const uint32_t id = child_id(s.h, 0, c.chosen);
    if (!s.put(root + "/keep", replaced)) return;
    const json outcome = answer_of(s.h, s.failures, "delete_safe", {{"ids", {id}}, {"onProgress", "__CHANNEL__:2"}});
    const json& report = outcome["report"];
    s.failures.check(path_exists(replaced + "/precious.txt"), "the Critical folder's file was deleted");
    s.failures.check(has_row(report, replaced, "changedSinceShown", kFolderChanged),
                     "no row for the folder that changed: " + report.dump());
    if (replaced != chosen) {
      // Everything else inside the chosen folder goes; the folder stays with what it holds.
      s.failures.check(!path_exists(chosen + "/top.bin"), "the chosen folder's own file was kept");
      s.failures.check(has_row(report, chosen, "notEmpty", kFolderKept),
                       "the chosen folder is not reported kept: " + report.dump());
    } else {
      s.failures.check(report["failures"].size() == 1 && report["filesDeleted"] == 0, "more than one row or a deletion");
    }
  });
}

TEST(KnownByIdentity, AFileIsDeletedOnlyFromTheFolderTheListCameFrom) {
  // A Critical folder renamed into a Warning folder's place: deleting from "the Warning folder"
  // would need no typed confirmation.
  for_each_swap([](Scene& s) {
    const std::string root = s.data / "r";
    write_file(root + "/plain/a.txt", 10);
    write_file(root + "/crit/a.txt", 10);
    scan(s.h, root);
    answer_of(s.h, s.failures, "set_mark", {{"id", child_id(s.h, 0, "crit")}, {"rating", "critical"}});
    const uint32_t plain = child_id(s.h, 0, "plain");
    if (!s.put(root + "/crit", root + "/plain")) return;
    const json outcome = answer_of(s.h, s.failures, "delete_file", {{"id", plain}, {"name", "a.txt"}});
    s.failures.check(path_exists(root + "/plain/a.txt"), "the Critical folder's file was deleted");
    const std::string message = s.swap == Swap::rename ? kFolderChanged : kOtherVolumeOnTheWay;
    s.failures.check(one_row(outcome["report"], root + "/plain/a.txt", "changedSinceShown", message),
                     "not refused as a changed folder: " + outcome["report"].dump());
  });
}

TEST(KnownByIdentity, AFolderTheScanLeftAsAnotherVolumeIsNeverDeletedFrom) {
  // node_modules is a tmpfs while the scan runs (0 B, "other volume", Safe by its name); once
  // it is unmounted, what lay under the mount point was never shown.
  TempDir data;
  const std::string root = data / "r", modules = root + "/p/node_modules";
  write_file(modules + "/hidden.js", 10);
  write_file(root + "/p/app.js", 10);
  write_file(root + "/s2/old.bin", 10);
  const std::string answer = run_with_private_mounts([&] {
    if (!mount_tmpfs(modules)) return std::string(kCannotMount);
    write_file(modules + "/pkg/index.js", 10);
    CommandHarness h;
    Failures failures;
    scan(h, root);
    const uint32_t p = child_id(h, 0, "p"), s2 = child_id(h, 0, "s2");
    const uint32_t id = child_id(h, p, "node_modules");
    const json node = answer_of(h, failures, "get_node", {{"id", id}});
    failures.check(node["rating"] == "safe" && node["issue"] == "otherVolume", "not a Safe folder on another volume: " + node.dump());
    answer_of(h, failures, "set_mark", {{"id", p}, {"rating", "safe"}});
    failures.check(unmount(modules), "could not unmount");

    const std::string reason = "guarded", message = "It is on another volume, which the scan did not enter.";
    const json chosen = answer_of(h, failures, "delete_safe", {{"ids", {id}}, {"onProgress", "__CHANNEL__:2"}});
    failures.check(path_exists(modules + "/hidden.js"), "chosen itself: deleted from");
    failures.check(one_row(chosen["report"], modules, reason, message), "chosen itself: " + chosen["report"].dump());

    const json parent = answer_of(h, failures, "delete_safe", {{"ids", {p}}, {"onProgress", "__CHANNEL__:3"}});
    failures.check(path_exists(modules + "/hidden.js"), "met inside: deleted from");
    failures.check(!path_exists(root + "/p/app.js"), "met inside: the file beside it was kept");
    failures.check(has_row(parent["report"], modules, reason, message), "met inside: " + parent["report"].dump());
    failures.check(parent["report"]["failures"].size() == 2, "met inside: not one row for it and one for p");

    // Renamed inside p: a folder p did not hold when it was scanned, but the very one that lay
    // under the mount point.
    const std::string renamed = root + "/p/renamed";
    fs::rename(modules, renamed);
    const json again = answer_of(h, failures, "delete_safe", {{"ids", {p}}, {"onProgress", "__CHANNEL__:4"}});
    failures.check(path_exists(renamed + "/hidden.js"), "renamed: deleted from");
    failures.check(has_row(again["report"], renamed, reason, message), "renamed: " + again["report"].dump());
    failures.check(has_row(again["report"], root + "/p", "notEmpty", kFolderKept), "renamed: p not kept");

    // p moved into the Safe folder s2: chosen, it is found gone and leaves the tree, yet the
    // folder under the mount point stays known wherever it went.
    answer_of(h, failures, "set_mark", {{"id", s2}, {"rating", "safe"}});
    fs::rename(root + "/p", root + "/s2/moved");
    const json gone = answer_of(h, failures, "delete_safe", {{"ids", {p}}, {"onProgress", "__CHANNEL__:5"}});
    failures.check(gone["report"]["failures"].size() == 1 && gone["report"]["failures"][0]["reason"] == "notFound",
                   "moved: p not found gone: " + gone["report"].dump());
    const std::string moved = root + "/s2/moved/renamed";
    const json outer = answer_of(h, failures, "delete_safe", {{"ids", {s2}}, {"onProgress", "__CHANNEL__:6"}});
    failures.check(path_exists(moved + "/hidden.js"), "moved: deleted from");
    failures.check(!path_exists(root + "/s2/old.bin"), "moved: the Safe folder's own file was kept");
    failures.check(has_row(outer["report"], moved, reason, message), "moved: " + outer["report"].dump());
    return failures.text();
  });
  if (answer == kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST(KnownByIdentity, AFolderOfTheTreeMovedIntoTheChosenOneUnderANewNameIsKept) {
  // A folder created inside a Safe folder after the scan goes with it, as does one the scan
  // showed inside it, renamed there; one the scan showed elsewhere (here marked Critical) is
  // not new content, whatever its name now.
  CommandHarness h;
  const std::string root = h.dir() / "r";
  write_file(root + "/cache/top.bin", 10);
  write_file(root + "/cache/obj/o.bin", 10);
  write_file(root + "/keep/precious.txt", 10);
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache");
  h.ok("set_mark", {{"id", cache}, {"rating", "safe"}});
  h.ok("set_mark", {{"id", child_id(h, 0, "keep")}, {"rating", "critical"}});
  fs::rename(root + "/keep", root + "/cache/moved");
  write_file(root + "/cache/created/new.bin", 10);
  fs::rename(root + "/cache/obj", root + "/cache/obj-renamed");

  const json report = h.ok("delete_safe", {{"ids", {cache}}, {"onProgress", "__CHANNEL__:2"}})["report"];
  EXPECT_TRUE(path_exists(root + "/cache/moved/precious.txt"));
  EXPECT_FALSE(path_exists(root + "/cache/created"));
  EXPECT_FALSE(path_exists(root + "/cache/obj-renamed"));
  EXPECT_TRUE(has_row(report, root + "/cache/moved", "changedSinceShown", kFolderChanged)) << report.dump();
  EXPECT_TRUE(has_row(report, root + "/cache", "notEmpty", kFolderKept)) << report.dump();
  EXPECT_EQ(report["failures"].size(), 2u) << report.dump();
}

// A folder moved away while it is being emptied leaves its name to a folder never shown: that
// one is not removed, and the shown one, still there, is not counted as deleted.
TEST(KnownByIdentity, AFolderMovedAwayWhileItIsEmptiedIsNotTakenForDeleted) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  for (int i = 0; i < 300; ++i) write_file(root + "/cache/f" + std::to_string(i), 10);
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache");
  h.ok("set_mark", {{"id", cache}, {"rating", "safe"}});

  auto pending = h.start_safe_delete_held({cache}, 9);  // files still left in the folder
  fs::rename(root + "/cache", root + "/cache-moved");
  fs::create_directory(root + "/cache");
  h.channel(9).release();
  const Answer a = pending.get();
  ASSERT_TRUE(a.ok) << a.text;

  const json report = json::parse(a.text)["report"];
  EXPECT_TRUE(fs::is_directory(root + "/cache")) << "a folder never shown was removed";
  EXPECT_TRUE(fs::is_directory(root + "/cache-moved"));
  EXPECT_EQ(report["foldersDeleted"], 0) << report.dump();
  EXPECT_TRUE(one_row(report, root + "/cache", "changedSinceShown", "It was moved while it was being deleted."))
      << report.dump();
}

// A folder moved, while its sub-folder is being emptied, out of the folder being deleted and
// into a Critical one: nothing more is deleted there, and the report says it moved.
TEST(KnownByIdentity, AFolderMovedOutOfTheOneBeingDeletedIsNotEmptiedWhereItWent) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  for (int i = 0; i < 300; ++i) write_file(root + "/cache/d1/d2/f" + std::to_string(i), 10);
  write_file(root + "/keep/precious.txt", 10);
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache");
  h.ok("set_mark", {{"id", cache}, {"rating", "safe"}});
  h.ok("set_mark", {{"id", child_id(h, 0, "keep")}, {"rating", "critical"}});

  auto pending = h.start_safe_delete_held({cache}, 9);  // inside d2, 100 files still left
  fs::rename(root + "/cache/d1", root + "/keep/d1");
  h.channel(9).release();
  const Answer a = pending.get();
  ASSERT_TRUE(a.ok) << a.text;

  const json report = json::parse(a.text)["report"];
  size_t left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root + "/keep/d1/d2")) ++left;
  EXPECT_EQ(left, 100u) << "files were deleted inside the Critical folder";
  EXPECT_EQ(report["filesDeleted"], 200) << report.dump();
  EXPECT_EQ(report["foldersDeleted"], 0) << report.dump();
  EXPECT_TRUE(has_row(report, root + "/cache/d1/d2", "changedSinceShown", "It was moved while it was being deleted."))
      << report.dump();
}

TEST(KnownByIdentity, ADuplicateIsDeletedOnlyInTheFolderThatWasSearched) {
  struct Case {
    const char* what;
    std::string replaced;  // below the searched folder's parent: what `other` takes the place of
    std::string renamed_message;
    std::string mounted_message;
  };
  const std::string searched = "The searched folder is no longer the one that was searched.";
  const Case cases[] = {
      {"the searched folder", "d", searched, searched},
      {"the folder of the copy", "d/a", "The file changed since the search.", kOtherVolumeOnTheWay},
  };
  for_each_case_and_swap<Case>(cases, [&](const Case& c, Scene& s) {
    const std::string root = s.data / "d";
    for (const char* copy : {"/a/x.jpg", "/b/x.jpg", "/c/x.jpg"}) write_text(root + copy, "the same picture");
    // Another folder of the same layout and content.
    const std::string other = s.data / "other";
    const std::string inside = c.replaced == "d" ? other : other + "/a";
    for (const char* copy : {"/a/x.jpg", "/b/x.jpg", "/c/x.jpg"}) write_text(other + copy, "the same picture");
    const json found = answer_of(s.h, s.failures, "find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:2"}});
    if (found["groups"].size() != 1) {
      s.failures.check(false, "not one group: " + found.dump());
      return;
    }
    const uint32_t a = copy_index(found["groups"][0], "/a/x.jpg");
    if (!s.put(inside, s.data / c.replaced)) return;
    const json outcome = answer_of(s.h, s.failures, "delete_dupes",
                                   {{"selections", {{0, a}}}, {"resultId", found["resultId"]}});
    s.failures.check(path_exists(root + "/a/x.jpg"), "the other folder's copy was deleted");
    const std::string& message = s.swap == Swap::rename ? c.renamed_message : c.mounted_message;
    s.failures.check(one_row(outcome["report"], root + "/a/x.jpg", "changedSinceShown", message),
                     "not refused as changed: " + outcome["report"].dump());
  });
}

// Another running Halvex marks folders in the same history file after this one's scan was
// rated: the marks at the moment of the delete decide, for a Safe delete and a single file alike.
TEST(KnownByIdentity, AMarkAnotherHalvexMadeSinceTheScanDecidesTheDelete) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  for (const char* file : {"/cache/keep.bin", "/logs/old/keep.log", "/tmp/a.txt"}) write_text(root + file, "precious");
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache"), logs = child_id(h, 0, "logs"), tmp = child_id(h, 0, "tmp");
  for (uint32_t id : {cache, logs, tmp}) h.ok("set_mark", {{"id", id}, {"rating", "safe"}});

  // The other program: cache and tmp Critical, and a folder inside logs.
  RawDb other(h.dir() / "halvex.db");
  other.exec("UPDATE marks SET rating = 2 WHERE path IN (?1, ?2)", {root + "/cache", root + "/tmp"});
  other.exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?1, 2)", {root + "/logs/old"});

  const json outcome = h.ok("delete_safe", {{"ids", {cache, logs}}, {"onProgress", "__CHANNEL__:9"}});
  EXPECT_TRUE(path_exists(root + "/cache/keep.bin"));
  EXPECT_TRUE(path_exists(root + "/logs/old/keep.log"));
  EXPECT_EQ(outcome["report"]["filesDeleted"], 0);
  for (const char* folder : {"/cache", "/logs"})
    EXPECT_TRUE(has_row(outcome["report"], root + folder, "notAllowed", std::string(kOnlySafeMessage)))
        << folder << ": " << outcome["report"].dump();
  EXPECT_EQ(h.ok("get_node", {{"id", cache}})["mark"], "critical");

  EXPECT_EQ(h.failure("delete_file", {{"id", tmp}, {"name", "a.txt"}}),
            "type the file name exactly to confirm deleting from a Critical folder");
  EXPECT_TRUE(path_exists(root + "/tmp/a.txt"));

  // Marks that cannot be read at that moment delete nothing.
  other.exec("DROP TABLE marks");
  EXPECT_EQ(h.failure("delete_safe", {{"ids", {tmp}}, {"onProgress", "__CHANNEL__:9"}}),
            "database error: no such table: marks");
  EXPECT_EQ(h.failure("delete_file", {{"id", tmp}, {"name", "a.txt"}, {"confirm", "a.txt"}}),
            "database error: no such table: marks");
  EXPECT_TRUE(path_exists(root + "/tmp/a.txt"));
}

// Another program holds the history's lock when a delete starts. Its write lock with a mark
// to Critical not yet committed leaves the marks at the path as they were: the delete acts on
// those. Its exclusive lock lets no mark be read: the delete waits for it, then deletes nothing.
TEST(KnownByIdentity, ADeleteActsOnTheCommittedMarksAndNothingWhileTheyAreLockedAway) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  for (const char* file : {"/cache/a.bin", "/logs/b.log"}) write_text(root + file, "data");
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache"), logs = child_id(h, 0, "logs");
  for (uint32_t id : {cache, logs}) h.ok("set_mark", {{"id", id}, {"rating", "safe"}});

  {
    RawDb writer(h.dir() / "halvex.db");
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("UPDATE marks SET rating = 2 WHERE path = ?1", {root + "/cache"});
    const json outcome = h.ok("delete_safe", {{"ids", {cache}}, {"onProgress", "__CHANNEL__:9"}});
    EXPECT_EQ(outcome["report"]["filesDeleted"], 1) << outcome.dump();
    EXPECT_FALSE(path_exists(root + "/cache"));
    writer.exec("ROLLBACK");
  }
  {
    RawDb locker(h.dir() / "halvex.db");
    locker.exec("PRAGMA locking_mode = EXCLUSIVE");
    locker.exec("BEGIN EXCLUSIVE");
    locker.exec("UPDATE marks SET rating = 2 WHERE path = ?1", {root + "/logs"});
    EXPECT_FALSE(h.call("delete_safe", {{"ids", {logs}}, {"onProgress", "__CHANNEL__:9"}}).ok);
    EXPECT_TRUE(path_exists(root + "/logs/b.log"));
    locker.exec("ROLLBACK");
  }
}

namespace {

// Holds the thread that reaches it until let go; says when one has.
class Gate {
 public:
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void wait_reached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

}  // namespace

// set_mark writes a mark only while it holds the scan for writing. Each delete reads the marks
// already holding the scan (the Safe delete and the file delete for writing, the duplicate
// delete for reading), so a mark this program sets cannot fall between the delete's reading and
// its acting. The delete is held inside its reading of the marks (through the store's note of a
// row that is no mark), and the scan must then be held.
TEST(KnownByIdentity, EveryDeleteReadsTheMarksWhileHoldingTheScan) {
  CommandHarness h;
  const std::string root = h.dir() / "r";
  for (const char* copy : {"/cache/x.bin", "/other/x.bin"}) write_text(root + copy, "the same bytes");
  scan(h, root);
  const uint32_t cache = child_id(h, 0, "cache");
  h.ok("set_mark", {{"id", cache}, {"rating", "safe"}});
  const json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:2"}});
  ASSERT_EQ(found["groups"].size(), 1u);
  const uint32_t other_copy = copy_index(found["groups"][0], "/other/x.bin");

  const json deletes[] = {
      {{"name", "delete_dupes"}, {"args", {{"selections", {{0, other_copy}}}, {"resultId", found["resultId"]}}}},
      {{"name", "delete_file"}, {"args", {{"id", cache}, {"name", "x.bin"}}}},
      {{"name", "delete_safe"}, {"args", {{"ids", {cache}}, {"onProgress", "__CHANNEL__:9"}}}},
  };
  int row = 0;
  for (const json& d : deletes) {
    SCOPED_TRACE(d["name"].get<std::string>());
    // A row that is no mark, new each time, so that the store notes it once more.
    RawDb(h.dir() / "halvex.db")
        .exec("INSERT INTO marks(key, path, rating) VALUES(?1, ?1, 'zz')", {root + "/odd" + std::to_string(++row)});
    Gate in_marks;
    h.state().store.lock()->set_log([&](std::string_view) { in_marks.arrive_and_wait(); });
    auto answer = h.start(d["name"].get<std::string>(), d["args"]);
    in_marks.wait_reached();
    EXPECT_FALSE(h.state().scan.try_write().has_value()) << "the marks were read without holding the scan";
    in_marks.let_go();
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ok);
    h.state().store.lock()->set_log({});
  }
}

TEST(KnownByIdentity, ACopyWhoseFolderIsCriticalNowIsKept) {
  CommandHarness h;
  const std::string root = h.dir() / "d";
  for (const char* copy : {"/a/x.jpg", "/b/x.jpg", "/c/x.jpg"}) write_text(root + copy, "the same picture");
  scan(h, root);
  const json found = h.ok("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:2"}});
  ASSERT_EQ(found["groups"].size(), 1u);
  const json& group = found["groups"][0];
  const uint32_t a = copy_index(group, "/a/x.jpg"), b = copy_index(group, "/b/x.jpg");
  EXPECT_EQ(group["files"][a]["rating"], "warning");

  // Marked in the folder tree after the search.
  h.ok("set_mark", {{"id", child_id(h, 0, "a")}, {"rating", "critical"}});
  const json outcome = h.ok("delete_dupes", {{"selections", {{0, a}, {0, b}}}, {"resultId", found["resultId"]}});
  EXPECT_TRUE(path_exists(root + "/a/x.jpg"));
  EXPECT_FALSE(path_exists(root + "/b/x.jpg"));
  EXPECT_TRUE(one_row(outcome["report"], root + "/a/x.jpg", "notAllowed",
                      "In a Critical folder. Delete it from the main scan instead."))
      << outcome["report"].dump();
  EXPECT_EQ(outcome["report"]["filesDeleted"], 1);
  // The kept result shows the rating that decided.
  ASSERT_EQ(outcome["result"]["groups"].size(), 1u);
  const json& kept = outcome["result"]["groups"][0]["files"];
  for (const json& file : kept) {
    if (file["path"].get<std::string>().ends_with("/a/x.jpg")) {
      EXPECT_EQ(file["rating"], "critical");
    }
  }
}

TEST(KnownByIdentity, ALeftoverIsDeletedOnlyAsTheAppListFoundIt) {
  // Foo of Acme leaves config/Foo and config/Acme/Foo; after the list, another folder of the
  // same name takes the place of the leftover, of the publisher's folder or of the base.
  struct Case {
    const char* what;
    std::string chosen;    // below config
    std::string replaced;  // below the data folder: what `other` (holding the same names) replaces
    std::string renamed_message;
    std::string mounted_message;
  };
  const std::string changed = "It changed since the apps were listed.";
  const std::string base_changed = "The folder it was found in changed since the apps were listed.";
  const Case cases[] = {
      {"the leftover", "Foo", "config/Foo", changed, changed},
      {"the publisher's folder", "Acme/Foo", "config/Acme", changed, kOtherVolumeOnTheWay},
      {"the base folder", "Foo", "config", base_changed, base_changed},
  };
  for_each_case_and_swap<Case>(cases, [&](const Case& c, Scene& s) {
    const std::string config = s.data / "config";
    write_file(config + "/Foo/settings", 10);
    write_file(config + "/Acme/Foo/cache", 10);
    // The same names below `other`, from the replaced folder down.
    const std::string other = s.data / "other";
    const std::string below = c.replaced.substr(std::string("config").size());
    write_file(other + "/Foo/precious", 10);
    write_file(other + "/Acme/Foo/precious", 10);
    const std::string inside = below.empty() ? other : other + below;
    const std::string target = config + "/" + c.chosen;
    const ScopedEnv config_home("XDG_CONFIG_HOME", config), data_home("XDG_DATA_HOME", s.data / "share");
    apps::UninstallEntry foo;
    foo.id = "deb\\foo";
    foo.name = "Foo";
    foo.publisher = "Acme";
    foo.uninstall_string = "true";
    s.h.installed_apps().listed = {foo};
    const json listed = answer_of(s.h, s.failures, "list_apps", json::object());
    s.failures.check(listed.size() == 1 && listed[0]["leftovers"].size() == 2, "not two leftovers: " + listed.dump());
    if (!s.put(inside, s.data / c.replaced)) return;
    const json report = answer_of(s.h, s.failures, "uninstall_app",
                                  {{"id", "deb\\foo"}, {"removeApp", false}, {"leftovers", {target}},
                                   {"listId", listed[0]["listId"]}});
    s.failures.check(path_exists(target + "/precious"), "the other folder was deleted from");
    const std::string& message = s.swap == Swap::rename ? c.renamed_message : c.mounted_message;
    s.failures.check(one_row(report, target, "changedSinceShown", message), "not refused as changed: " + report.dump());
  });
}
