/*
 * Tests for delete_duplicates, run on the result of a real find_duplicates over files written to a
 * temporary directory. Each test searches first, then may change the disk, and then deletes by
 * (group id, position) selections. The checks cover the report's rows and counters, which files
 * are still on disk, and how the result's groups and wasted_bytes were updated. Most tests use the
 * Searched fixture. Later tests build their own trees to cover non-UTF-8 names, hard links, a
 * bind-mount view and paths longer than PATH_MAX.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/delete/protected_locations.h"
#include "core/dupes/delete_duplicates.h"
#include "core/dupes/dupe_search.h"
#include "core/path_key.h"
#include "core/platform/fs.h"
#include "support/ratings_as_set.h"
#include "support/folder_chain.h"
#include "support/private_mounts.h"
#include "support/temp_dir.h"

using namespace halvex;
namespace fs = std::filesystem;

namespace {

// A searched tree: group "a" of `a_copies` files of 8000 bytes and group "b" of three files of
// 1000 bytes, copies named <group><i> with rising times so that copy i sits at position i.
// Files in a folder named "critical" are rated Critical.
// Every folder Safe, as the searches below rate them.
const test::RatingsAsSet kAllSafe;

// Members are initialised in declaration order before the constructor body runs, so dir, locations
// and rater are all ready when the constructor searches.
struct Searched {
  test::TempDir dir;
  DupeResult result;
  ProtectedLocations locations = protected_locations_for("");
  // The rating of the folders, at the search and when deleting.
  test::RatingsAsSet rater{[](const std::string& folder) {
    // The same rater is used by the search and by delete_duplicates. So the rating stored with
    // each copy and the rating checked at delete time come from one rule.
    return folder.ends_with("/critical") ? Rating::critical : Rating::safe;
  }};

  // With the default empty critical_copy no generated name matches, since every name is a letter
  // and a digit, so all files go to "plain".
  explicit Searched(int a_copies = 3, const std::string& critical_copy = "") {
    auto place = [&](const std::string& name, size_t size, char fill, int i) {
      std::string folder = name == critical_copy ? "critical" : "plain";
      std::string path = dir / (folder + "/" + name);
      test::write_file(path, size, fill);
      // Each file gets its own mtime, one second apart, so copy i sits at position i; a0 is the
      // oldest.
      test::set_mtime(path, 1'000'000'000 + i);
    };
    for (int i = 0; i < a_copies; ++i) place("a" + std::to_string(i), 8000, 'a', i);
    for (int i = 0; i < 3; ++i) place("b" + std::to_string(i), 1000, 'b', i);
    std::atomic<bool> cancel{false};
    // The cancel flag is never set and the progress callback ignores its reports.
    auto found = find_duplicates(dir.path(), 1, rater, cancel, [](const DupeProgress&) {});
    EXPECT_TRUE(found.ok());
    result = std::move(found).value();
    EXPECT_EQ(result.groups.size(), 2u);  // "a" wastes more: id 0; "b" id 1
  }

  // Looks in "critical" first because a copy lives in only one of the two folders. A file removed
  // by a test is reported under its "plain" path.
  std::string path(const std::string& name) const {
    return test::path_exists(dir / ("critical/" + name)) ? dir / ("critical/" + name) : dir / ("plain/" + name);
  }
  // Looks up a group by id, not by position. An emptied group is erased from the result while the
  // others keep their ids, so positions shift but ids stay. names() dereferences the result
  // without a null check.
  const DupeGroup* group(uint32_t id) const {
    for (auto& g : result.groups)
      if (g.id == id) return &g;
    return nullptr;
  }
  std::vector<std::string> names(uint32_t id) const {
    std::vector<std::string> out;
    for (auto& f : group(id)->files) out.push_back(fs::path(f.path).filename());
    return out;
  }
};

}  // namespace

// Every case targets group 0 ("a"). In both cases the test expects a single refusal, reported on
// a0.
TEST(DeleteDuplicates, EveryCopyChosenIsRefusedOnTheGroupsFirstFile) {
  struct Case {
    int copies;
    std::vector<uint32_t> indices;
  };
  // All three (with a repeat), and two distinct indices of a group of two where 5 names no copy.
  for (Case c : {Case{3, {2, 0, 1, 0}}, Case{2, {0, 5}}}) {
    Searched s(c.copies);
    DupeResult before = s.result;
    std::vector<DupSelection> chosen;
    for (uint32_t i : c.indices) chosen.push_back({0, i});
    DeleteReport report = delete_duplicates(s.result, chosen, s.locations, s.rater);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, s.path("a0"));
    EXPECT_EQ(report.failures[0].reason, FailureReason::notAllowed);
    EXPECT_EQ(report.failures[0].message, "At least one copy must be kept.");
    EXPECT_EQ(report.files_deleted, 0u);
    // The refusal leaves the result itself unchanged, not just the disk.
    EXPECT_EQ(s.result, before);
    for (int i = 0; i < c.copies; ++i) EXPECT_TRUE(test::path_exists(s.path("a" + std::to_string(i))));
  }
}

// With two copies, wasted_bytes starts at 8000 + 2 × 1000 = 10000. Deleting a1 leaves a single
// copy of "a", so that group goes and wasted_bytes falls to 2000.
TEST(DeleteDuplicates, LastButOneCopyTakesItsGroupAwayAndIdsStay) {
  Searched s(2);
  const uint64_t wasted = s.result.wasted_bytes;
  // The same copy twice counts once; unknown groups and indices add no row.
  const uint64_t copy = test::allocated_bytes(s.path("a1"));
  // Group 7 and index 9 of group 1 name nothing, and the repeated {0, 1} is one copy, so exactly
  // one file is deleted.
  DeleteReport report = delete_duplicates(s.result, {{0, 1}, {0, 1}, {7, 0}, {1, 9}}, s.locations, s.rater);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(report.bytes_freed, copy);
  EXPECT_EQ(report.folders_deleted, 0u);
  EXPECT_FALSE(report.cancelled);
  EXPECT_FALSE(test::path_exists(s.path("a1")));
  EXPECT_TRUE(test::path_exists(s.path("a0")));
  ASSERT_EQ(s.result.groups.size(), 1u);
  EXPECT_EQ(s.result.groups[0].id, 1u);
  EXPECT_EQ(s.result.wasted_bytes, wasted - 8000);

  // Later calls address the remaining group by its old id.
  report = delete_duplicates(s.result, {{1, 2}, {1, 1}}, s.locations, s.rater);
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_TRUE(s.result.groups.empty());
  EXPECT_EQ(s.result.wasted_bytes, 0u);
}

TEST(DeleteDuplicates, RemovalsAddressPositionsOfTheSearchResult) {
  Searched s(4);
  // Positions refer to the order of the search result, not to an order that shifts after each
  // removal in the same call. Taking 2 and 0 from a0..a3 leaves a1 and a3. Wasted then drops from
  // 3 × 8000 + 2000 to 8000 + 2000.
  DeleteReport report = delete_duplicates(s.result, {{0, 2}, {0, 0}}, s.locations, s.rater);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 2u);
  EXPECT_EQ(s.names(0), (std::vector<std::string>{"a1", "a3"}));
  EXPECT_EQ(s.result.wasted_bytes, 8000u + 2000u);
}

TEST(DeleteDuplicates, CriticalCopyIsRefusedAndTheOtherGoes) {
  Searched s(3, "a1");
  ASSERT_EQ(s.group(0)->files[1].rating, Rating::critical);
  // A refused copy does not stop the rest of the call: a2 is deleted even though a1 is refused.
  DeleteReport report = delete_duplicates(s.result, {{0, 1}, {0, 2}}, s.locations, s.rater);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, s.path("a1"));
  EXPECT_EQ(report.failures[0].reason, FailureReason::notAllowed);
  EXPECT_EQ(report.failures[0].message, "In a Critical folder. Delete it from the main scan instead.");
  EXPECT_TRUE(test::path_exists(s.path("a1")));
  EXPECT_FALSE(test::path_exists(s.path("a2")));
  EXPECT_EQ(s.names(0), (std::vector<std::string>{"a0", "a1"}));
}

TEST(DeleteDuplicates, CopiesChangedOnDiskSinceTheSearch) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    bool deleted;
    FailureReason reason;
    std::string message;  // empty: the system's text
  };
  // Only "only touched" leads to a delete, so a new mtime alone does not count as a change. The
  // same-size rewrite and the same-content replacement are refused as well, so matching size or
  // content is not enough.
  const Case cases[] = {
      {"grew", [](const std::string& p) { test::write_file(p, 8001, 'a'); }, false, FailureReason::changedSinceShown,
       "The file changed since the search."},
      {"shrank", [](const std::string& p) { test::write_file(p, 10, 'a'); }, false, FailureReason::changedSinceShown,
       "The file changed since the search."},
      {"rewritten in place, same size", [](const std::string& p) { test::write_file(p, 8000, 'z'); }, false,
       FailureReason::changedSinceShown, "The file changed since the search."},
      {"one byte changed, same size",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // Overwrites the last byte, so size and mtime-independent length stay at 8000 while the
         // content differs.
         f.seekp(7999);
         f.put('b');
       },
       false, FailureReason::changedSinceShown, "The file changed since the search."},
      {"replaced by a new file of the same content",
       [](const std::string& p) {
         // The new file is written beside the copy and renamed over it, so the path now names
         // another file that holds the same bytes.
         test::write_file(p + ".new", 8000, 'a');
         fs::rename(p + ".new", p);
       },
       false, FailureReason::changedSinceShown, "The file changed since the search."},
      {"only touched",
       [](const std::string& p) { test::set_mtime(p, 2'000'000'000); },
       true, {}, ""},
      {"now a FIFO",
       [](const std::string& p) {
         fs::remove(p);
         ::mkfifo(p.c_str(), 0644);
       },
       false, FailureReason::changedSinceShown, ""},
      {"removed", [](const std::string& p) { fs::remove(p); }, false, FailureReason::notFound, ""},
      {"now a folder",
       [](const std::string& p) {
         fs::remove(p);
         test::make_dirs(p);
       },
       false, FailureReason::notAllowed, "Expected a file but found a folder."},
      {"now a link",
       [](const std::string& p) {
         fs::remove(p);
         test::make_symlink(p + "-elsewhere", p);
       },
       false, FailureReason::changedSinceShown, "It is now a link; links are never followed."},
      {"read-only", [](const std::string& p) { ::chmod(p.c_str(), 0444); }, false, FailureReason::readOnly,
       "Marked read-only; not changed."},
  };
  // Each case gets a fresh fixture so one case's change cannot affect the next.
  for (const Case& c : cases) {
    Searched s(3);
    const std::string target = s.path("a1");
    c.change(target);
    DeleteReport report = delete_duplicates(s.result, {{0, 1}}, s.locations, s.rater);
    if (c.deleted) {
      EXPECT_TRUE(report.failures.empty()) << c.what;
      EXPECT_FALSE(test::path_exists(target)) << c.what;
      EXPECT_EQ(s.names(0), (std::vector<std::string>{"a0", "a2"})) << c.what;
      continue;
    }
    ASSERT_EQ(report.failures.size(), 1u) << c.what;
    EXPECT_EQ(report.failures[0].path, target) << c.what;
    EXPECT_EQ(report.failures[0].reason, c.reason) << c.what;
    // An empty expected message means only the reason is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(report.failures[0].message, c.message) << c.what;
    }
    EXPECT_EQ(report.files_deleted, 0u) << c.what;
    EXPECT_EQ(s.names(0), (std::vector<std::string>{"a0", "a1", "a2"})) << c.what;
    // Only the "removed" case deletes the target itself; every refusal leaves the change in place.
    EXPECT_EQ(c.what == std::string("removed"), !test::path_exists(target)) << c.what;
  }
}

// a0 is the only copy not chosen. Each change below leaves no usable kept copy, so both chosen
// copies are refused together in one row on a0.
TEST(DeleteDuplicates, GroupWhoseKeptCopiesAreGoneIsRefusedWhole) {
  // The result is stale: the copy the user keeps was deleted or changed meanwhile.
  const std::function<void(const std::string&)> changes[] = {
      [](const std::string& p) { fs::remove(p); },
      [](const std::string& p) { test::write_file(p, 7999, 'a'); },
      [](const std::string& p) {
        fs::remove(p);
        // A relative link named a0 that points at a1 in the same folder. A link to a chosen copy
        // does not count as a kept copy.
        test::make_symlink("a1", p);
      },
  };
  for (const auto& change : changes) {
    Searched s(3);
    DupeResult before = s.result;
    change(s.path("a0"));
    DeleteReport report = delete_duplicates(s.result, {{0, 1}, {0, 2}}, s.locations, s.rater);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, s.path("a0"));
    EXPECT_EQ(report.failures[0].reason, FailureReason::notAllowed);
    EXPECT_EQ(report.failures[0].message, "At least one copy must be kept.");
    EXPECT_EQ(report.files_deleted, 0u);
    EXPECT_TRUE(test::path_exists(s.path("a1")));
    EXPECT_TRUE(test::path_exists(s.path("a2")));
    EXPECT_EQ(s.result, before);
  }
  // One kept copy is enough: a1 goes while a2 stays though a0 is gone.
  Searched s(3);
  // With a0 gone but a2 left unchosen, a2 is the kept copy, so a1 can be deleted.
  fs::remove(s.path("a0"));
  DeleteReport report = delete_duplicates(s.result, {{0, 1}}, s.locations, s.rater);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_FALSE(test::path_exists(s.path("a1")));
  EXPECT_TRUE(test::path_exists(s.path("a2")));
}

TEST(DeleteDuplicates, AChosenCopyGoesOnlyWhileAKeptCopyStillHoldsTheContent) {
  // a0 edited in place since the search: the chosen a1 and a2 may hold the last copies of the
  // content the user saw.
  Searched s(3);
  // Same size as before, different bytes. a0 still exists but no longer holds the content the
  // search matched.
  test::write_file(s.path("a0"), 8000, 'z');
  const DupeResult before = s.result;
  DeleteReport report = delete_duplicates(s.result, {{0, 1}, {0, 2}}, s.locations, s.rater);
  // Here each chosen copy is refused on its own as changed, not with the keep-one-copy row.
  ASSERT_EQ(report.failures.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(report.failures[i].path, s.path("a" + std::to_string(i + 1)));
    EXPECT_EQ(report.failures[i].reason, FailureReason::changedSinceShown);
    EXPECT_EQ(report.failures[i].message, "The file changed since the search.");
  }
  EXPECT_EQ(report.files_deleted, 0u);
  EXPECT_TRUE(test::path_exists(s.path("a1")));
  EXPECT_TRUE(test::path_exists(s.path("a2")));
  EXPECT_EQ(s.result, before);

  // Another kept copy that still holds it is enough.
  report = delete_duplicates(s.result, {{0, 2}}, s.locations, s.rater);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_FALSE(test::path_exists(s.path("a2")));
  EXPECT_EQ(s.names(0), (std::vector<std::string>{"a0", "a1"}));
}

TEST(DeleteDuplicates, RefusedOutsideTheRootAndInProtectedLocations) {
  Searched s(3);
  // A result whose root no longer contains its copies: nothing is deleted.
  DupeResult moved = s.result;
  // A root that does not contain the copies' paths is a guarded refusal, and nothing is deleted.
  moved.root = s.dir / "plain/elsewhere";
  DeleteReport report = delete_duplicates(moved, {{0, 1}}, s.locations, s.rater);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].reason, FailureReason::guarded);
  EXPECT_TRUE(test::path_exists(s.path("a1")));

  // A copy whose folder is a system location.
  ProtectedLocations guarded = s.locations;
  // The "plain" folder is added as a system location, and the copy inside it is refused.
  guarded.add_system(path_key(s.dir / "plain"));
  report = delete_duplicates(s.result, {{0, 1}}, guarded, s.rater);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].message, "Protected system or account location.");
  EXPECT_TRUE(test::path_exists(s.path("a1")));
}

TEST(DeleteDuplicates, EmptySelectionChangesNothing) {
  Searched s(3);
  DupeResult before = s.result;
  DeleteReport report = delete_duplicates(s.result, {}, s.locations, s.rater);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 0u);
  EXPECT_EQ(report.bytes_freed, 0u);
  EXPECT_EQ(s.result, before);
}

TEST(DeleteDuplicates, ANameThatIsNotUtf8IsDeletedItselfNeverItsLossySpelling) {
  test::TempDir dir;
  // "a\xFF" is not valid UTF-8. The decoy is named by the lossy text of that name, so the search
  // shows the odd file under the decoy's path.
  const std::string odd = dir / "a\xFF", plain = dir / "b";
  const std::string decoy = dir / "a\xEF\xBF\xBD";  // the lossy text of the odd name, a real file
  test::write_file(odd, 5000, 'x');
  test::write_file(plain, 5000, 'x');
  // Same size as the others but different bytes, so the group holds only the odd file and "b".
  test::write_file(decoy, 5000, 'y');  // same size, other content: not in the group
  std::atomic<bool> cancel{false};
  auto found = find_duplicates(
      dir.path(), 1, kAllSafe, cancel, [](const DupeProgress&) {});
  ASSERT_TRUE(found.ok());
  DupeResult result = std::move(found).value();
  ASSERT_EQ(result.groups.size(), 1u);
  const auto& files = result.groups[0].files;
  ASSERT_EQ(files.size(), 2u);
  // The decoy is not in the group, so the entry whose shown path equals the decoy's name is the
  // odd file.
  const uint32_t odd_index = files[0].path == decoy ? 0 : 1;
  ASSERT_EQ(files[odd_index].path, decoy);  // shown by its lossy text

  DeleteReport report =
      delete_duplicates(result, {{result.groups[0].id, odd_index}}, protected_locations_for(""), kAllSafe);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 1u);
  // The delete reaches the real bytes of the odd name, and the decoy at the shown path survives.
  EXPECT_FALSE(test::path_exists(odd));
  EXPECT_TRUE(test::path_exists(decoy));
  EXPECT_TRUE(test::path_exists(plain));
}

namespace {

// On a failed search this records a test failure and returns an empty result, so callers fail on
// their size checks instead of reading an empty optional.
DupeResult search(const std::string& root) {
  std::atomic<bool> cancel{false};
  auto found = find_duplicates(
      root, 1, kAllSafe, cancel, [](const DupeProgress&) {});
  EXPECT_TRUE(found.ok());
  return found.ok() ? std::move(found).value() : DupeResult{};
}

uint32_t index_of(const DupeGroup& group, const std::string& path) {
  for (uint32_t i = 0; i < group.files.size(); ++i)
    if (group.files[i].path == path) return i;
  // Returns 0 after recording a failure, so a missing path still fails the test and the test can
  // go on.
  ADD_FAILURE() << path << " is not in the group";
  return 0;
}

}  // namespace

TEST(DeleteDuplicates, ANameOfAFileWithOtherNamesFreesNothing) {
  test::TempDir dir;
  test::write_file(dir / "root/a", 8000, 'h');
  test::write_file(dir / "root/b", 8000, 'h');
  test::make_dirs(dir / "elsewhere");
  // The second name is made before the search, in a folder outside the searched root, so the
  // search sees only a and b.
  ASSERT_EQ(::link((dir / "root/a").c_str(), (dir / "elsewhere/a-too").c_str()), 0);
  DupeResult result = search(dir / "root");
  ASSERT_EQ(result.groups.size(), 1u);

  DeleteReport report = delete_duplicates(result, {{0, index_of(result.groups[0], dir / "root/a")}},
                                          protected_locations_for(""), kAllSafe);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.files_deleted, 1u);
  // Unlinking one of two names releases no blocks. The group drops to one copy and is erased.
  EXPECT_EQ(report.bytes_freed, 0u);  // the data is still on disk under its other name
  EXPECT_FALSE(test::path_exists(dir / "root/a"));
  EXPECT_TRUE(test::path_exists(dir / "elsewhere/a-too"));
  EXPECT_TRUE(test::path_exists(dir / "root/b"));
  EXPECT_TRUE(result.groups.empty());
}

TEST(DeleteDuplicates, AKeptCopyThatIsTheChosenFileUnderAnotherNameKeepsNothing) {
  test::TempDir dir;
  test::write_file(dir / "a", 8000, 'h');
  test::write_file(dir / "b", 8000, 'h');
  DupeResult result = search(dir.path());
  ASSERT_EQ(result.groups.size(), 1u);
  // Since the search, "b" became a second name of "a".
  fs::remove(dir / "b");
  // b now shares a's inode, so keeping b keeps no separate copy of the chosen file.
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  const DupeResult before = result;

  DeleteReport report = delete_duplicates(result, {{0, index_of(result.groups[0], dir / "a")}},
                                          protected_locations_for(""), kAllSafe);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].message, "At least one copy must be kept.");
  EXPECT_EQ(report.files_deleted, 0u);
  EXPECT_TRUE(test::path_exists(dir / "a"));
  EXPECT_EQ(result, before);
}

TEST(DeleteDuplicates, ABindMountViewIsNeitherSearchedNorAKeptCopy) {
  test::TempDir dir;
  const std::string root = dir / "root";
  test::write_file(root + "/photos/x.jpg", 5000, 'p');
  test::make_dirs(root + "/view");
  // The bind mount is made in a private mount namespace. The lambda returns an empty string on
  // success, a description of what went wrong, or kCannotMount when mounting is not possible.
  const std::string answer = test::run_with_private_mounts([&] {
    if (!test::bind_mount(root + "/photos", root + "/view")) return std::string(test::kCannotMount);
    DupeResult found = search(root);
    // The search must not walk into the view: it should count one file and find no group.
    if (!found.groups.empty() || found.files_scanned != 1) return std::string("the view was searched");
    // A result that lists the file twice, as one taken through the view would.
    DupeResult stale;
    stale.root = root;
    stale.groups.push_back({0, 5000, "", {{root + "/photos/x.jpg", {}, Rating::safe, ""},
                                          {root + "/view/x.jpg", {}, Rating::safe, ""}}});
    stale.wasted_bytes = 5000;
    // Index 1 is the view's path, which is the same file as photos/x.jpg. Deleting it would remove
    // the only copy, so the test expects the keep-one-copy refusal.
    DeleteReport report = delete_duplicates(stale, {{0, 1}}, protected_locations_for(""), kAllSafe);
    const bool kept = test::path_exists(root + "/photos/x.jpg") && report.files_deleted == 0 && report.failures.size() == 1 &&
                      report.failures[0].message == kKeepOneCopyMessage;
    return kept ? std::string() : std::string("the only copy was deleted through it");
  });
  if (answer == test::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(test::path_exists(root + "/photos/x.jpg"));
}

TEST(DeleteDuplicates, ACopyDeeperThanPathMaxIsFoundAndDeleted) {
  test::TempDir dir;
  test::write_file(dir / "top", 6000, 'd');
  // Forty folders with 120-character names make the bottom path longer than PATH_MAX, which the
  // next line asserts.
  test::FolderChain chain(dir.path(), 40, std::string(120, 'l'));
  ASSERT_GT(chain.path().size(), size_t{PATH_MAX});
  ASSERT_NO_THROW(chain.write_bottom("copy", 6000, 'd'));
  const std::string deep = chain.path() + "/copy";

  DupeResult result = search(dir.path());
  EXPECT_EQ(result.files_scanned, 2u);
  ASSERT_EQ(result.groups.size(), 1u);
  ASSERT_EQ(result.groups[0].files.size(), 2u);
  const uint32_t deep_index = index_of(result.groups[0], deep);
  // The deep copy's path is too long to read its allocation by; the other copy is its size.
  const uint64_t copy = test::allocated_bytes(dir / "top");

  DeleteReport report = delete_duplicates(result, {{0, deep_index}}, protected_locations_for(""), kAllSafe);
  // gtest evaluates the streamed message only when the check fails, so failures[0] is read only
  // when a row exists.
  EXPECT_TRUE(report.failures.empty()) << report.failures[0].message;
  EXPECT_EQ(report.files_deleted, 1u);
  EXPECT_EQ(report.bytes_freed, copy);
  EXPECT_FALSE(chain.bottom_has("copy"));
  EXPECT_TRUE(test::path_exists(dir / "top"));
}

TEST(DeleteDuplicates, ARootWhoseNameIsNotUtf8) {
  test::TempDir dir;
  const std::string root = dir / "r\xFF";
  test::write_file(root + "/a", 5000, 'u');
  test::write_file(root + "/b", 5000, 'u');
  DupeResult result = search(root);
  ASSERT_EQ(result.groups.size(), 1u);
  // The result stores the root under its lossy text, not its real bytes.
  EXPECT_EQ(result.root, dir / "r\xEF\xBF\xBD");

  DeleteReport report = delete_duplicates(result, {{0, 1}}, protected_locations_for(""), kAllSafe);
  EXPECT_TRUE(report.failures.empty()) << report.failures[0].message;
  EXPECT_EQ(report.files_deleted, 1u);
  // The test does not fix which copy is deleted, only that exactly one of the two remains.
  EXPECT_TRUE(test::path_exists(root + "/a") != test::path_exists(root + "/b"));
}
