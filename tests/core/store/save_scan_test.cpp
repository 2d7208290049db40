/*
 * Tests save_scan, which writes a scan tree into the store as one scans row plus scan_entries
 * rows, checked through a second raw connection that reads the tables directly. The tests pin down
 * which folders become entries: the root always, deeper folders by a size threshold that depends
 * on depth, breadth first up to 50,000 rows, and never anything below a dropped folder. They also
 * cover how totals per rating are summed, how names become lossy text, how each root's history is
 * pruned to its newest scans, and that a failed save leaves no rows behind. The SaveScan fixture
 * wraps save_scan so that a failure is reported and yields -1, and its query helpers sort their
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "core/store/save_time.h"
#include "store_fixture.h"

using namespace halvex;
using namespace halvex::test;

namespace {

class SaveScan : public StoreTest {
 protected:
  // Fails the current test with the store's error text but keeps going, returning -1 so that later
  // queries for that id simply find no rows.
  int64_t save(const ScanTree& tree, int64_t keep = SCAN_HISTORY_KEEP) {
    auto id = save_scan(store, tree, keep);
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error().text());
    return id.ok() ? *id : -1;
  }
  // Sorted by rel_path so expectations can be written as sorted lists whatever order save_scan
  // inserted the rows in.
  std::vector<std::string> rel_paths(int64_t id) {
    return raw.column("SELECT rel_path FROM scan_entries WHERE scan_id = " + std::to_string(id) +
                      " ORDER BY rel_path");
  }
  // RawDb::column returns text, so ids come back as strings in ascending order.
  std::vector<std::string> scan_ids() { return raw.column("SELECT id FROM scans ORDER BY id"); }
};

}  // namespace

TEST_F(SaveScan, RootWithoutSubfoldersGivesOneScanAndOneEntryEvenWhenEmpty) {
  // The root row is written even with zero bytes, so an empty folder still has one entry, keyed by
  // the empty rel_path.
  for (uint64_t bytes : {uint64_t{0}, uint64_t{4096}}) {
    const int64_t id = save(make_tree(folder("", bytes), "/data/empty"));
    EXPECT_EQ(raw.column("SELECT rel_path || ':' || bytes FROM scan_entries WHERE scan_id = " +
                         std::to_string(id)),
              std::vector<std::string>{":" + std::to_string(bytes)});
  }
  // Each pass adds its own scans row, and two saves of one root are far below the pruning limit.
  EXPECT_EQ(raw.count("SELECT count(*) FROM scans"), 2);
}

TEST_F(SaveScan, WritesTheScansRowWithTotalsAndBytesPerOwnRating) {
  ScanTree tree = make_tree(folder("", 100, folder("safe", 1000, folder("crit", 50)), folder("warn", 7)),
                            "/Data/Projects/");
  tree.nodes[find_node(tree, "safe")].own_rating = Rating::safe;
  tree.nodes[find_node(tree, "safe/crit")].own_rating = Rating::critical;
  tree.nodes[find_node(tree, "warn")].own_rating = Rating::warning;
  // own_rating was changed after building, so the subtree sums and the per-rating byte counts that
  // the save reads must be recomputed first.
  reaggregate(tree);

  const auto before = std::chrono::system_clock::now();
  const int64_t id = save(tree);
  const auto after = std::chrono::system_clock::now();

  // The root is stored as given, with its trailing slash, but root_key drops the slash. Traced:
  // 100+1000+50+7 = 1157 bytes over four folders; safe is safe's own 1000, critical 50, and
  // warning 107 is the root's own 100 plus warn's 7, since the root keeps the default warning
  // rating.
  EXPECT_EQ(raw.column("SELECT root || '|' || root_key || '|' || total_bytes || '|' || total_files || '|' || "
                       "safe_bytes || '|' || warning_bytes || '|' || critical_bytes FROM scans WHERE id = " +
                       std::to_string(id)),
            std::vector<std::string>{"/Data/Projects/|/Data/Projects|1157|4|1000|107|50"});
  // started_at is whole seconds, so bracketing it with clock readings taken before and after,
  // truncated the same way, tolerates any sub-second timing.
  const int64_t started_at = raw.count("SELECT started_at FROM scans WHERE id = " + std::to_string(id));
  EXPECT_GE(started_at, seconds_since_1970(before));
  EXPECT_LE(started_at, seconds_since_1970(after));
}

TEST_F(SaveScan, ChoosesFoldersBySizeAndDepthAndSkipsWhatIsBelowADroppedOne) {
  // depth 4 "d" holds depth-5 folders of 9 MiB, 10 MiB - 1 and exactly 10 MiB
  ScanNode d = folder("d", 0, folder("nine", 9 * MiB), folder("almost", 10 * MiB - 1), folder("ten", 10 * MiB));
  // depth 4 "s" holds exactly 1 MiB
  ScanNode s = folder("s", MiB);
  // depth 4 "w" holds one byte less; its child claims (falsely) to be huge
  ScanNode w = folder("w", MiB - 1, folder("v", 0));
  ScanTree tree = make_tree(folder("", 0,
                                   folder("a", 0, folder("b", 0, folder("c", 0, std::move(d)))),
                                   folder("p", MiB, folder("q", MiB, folder("r", MiB, std::move(s)))),
                                   folder("x", MiB, folder("y", MiB, folder("z", MiB, std::move(w)))),
                                   folder("small", MiB - 1)),
                            "/data");
  // Raising v's total after building makes v look large enough, so its absence proves the walk
  // skips everything under a dropped folder instead of testing each node's size.
  tree.nodes[find_node(tree, "x/y/z/w/v")].total_bytes = 100 * MiB;

  const int64_t id = save(tree);
  // Traced: small at depth 1 and w at depth 4 fall one byte short of 1 MiB, while s at depth 4
  // meets it exactly. At depth 5 only ten reaches 10 MiB. a, a/b and a/b/c own nothing but qualify
  // by their subtree totals.
  EXPECT_EQ(rel_paths(id), (std::vector<std::string>{"", "a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/ten", "p",
                                                     "p/q", "p/q/r", "p/q/r/s", "x", "x/y", "x/y/z"}));
  // d's bytes are its subtree total, 9 + (10 - 1) + 10 MiB = 29 MiB - 1, not only the kept child.
  EXPECT_EQ(raw.count("SELECT bytes FROM scan_entries WHERE rel_path = 'a/b/c/d'"), static_cast<int64_t>(29 * MiB - 1));
}

// What a comparison sends as the size a folder is kept from is what saving keeps it by: at each
// depth, a folder of exactly that size is saved and one of a byte less is not.
TEST_F(SaveScan, AFolderIsKeptFromTheSizeTheComparisonNamesForItsPath) {
  constexpr int kDeepest = 7;
  std::set<uint64_t> sizes_named;
  std::vector<std::string> expected{""};
  std::optional<ScanNode> below;  // the chain "c/c/...", built from the deepest level up
  for (int depth = kDeepest; depth >= 1; --depth) {
    std::string prefix;
    for (int i = 1; i < depth; ++i) prefix += "c/";
    // The threshold is asked for per path; at and under sit at the same depth, so they must get
    // the same size, and under, one byte short, must be left out.
    const uint64_t at = smallest_saved_bytes(prefix + "at");
    ASSERT_EQ(smallest_saved_bytes(prefix + "under"), at);
    sizes_named.insert(at);
    // Only the deepest chain folder holds 100 MiB itself; every folder above takes its size from
    // the chain below, so each c folder stays above either threshold and is expected.
    ScanNode node = folder(depth == 1 ? "" : "c", below ? 0 : 100 * MiB, folder("at", at), folder("under", at - 1));
    if (below) node.children.push_back(std::move(*below));
    below = std::move(node);
    expected.push_back(prefix + "at");
    // The chain folder at this depth is the prefix without its trailing slash; at depth 1 it is
    // the root, already in expected as the empty path.
    if (depth > 1) expected.push_back(prefix.substr(0, prefix.size() - 1));
  }
  EXPECT_EQ(sizes_named, (std::set<uint64_t>{MiB, 10 * MiB}));  // both sizes are met
  // Sorted to match rel_paths, which returns rows ordered by rel_path.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rel_paths(save(make_tree(std::move(*below), "/data"))), expected);
}

TEST_F(SaveScan, StopsAtFiftyThousandEntriesInBreadthFirstOrder) {
  // Two folders of 30,000 qualifying subfolders each, every one with a qualifying child:
  // breadth first, all of "a"'s children come before any of "b"'s, and no grandchild fits.
  auto wide = [](const std::string& name) {
    ScanNode node = folder(name, 0);
    // Names from 100000 up all have six digits, so the string max() in the query below equals the
    // numeric maximum.
    for (int i = 0; i < 30'000; ++i) node.children.push_back(folder(std::to_string(100'000 + i), 0, folder("g", MiB)));
    return node;
  };
  const int64_t id = save(make_tree(folder("", 0, wide("a"), wide("b")), "/big"));

  const std::string where = " FROM scan_entries WHERE scan_id = " + std::to_string(id);
  EXPECT_EQ(raw.count("SELECT count(*)" + where), 50'000);
  EXPECT_EQ(raw.count("SELECT count(*)" + where + " AND rel_path LIKE 'a/%'"), 30'000);
  // root, a, b and 30,000 of a's leave 19,997 of b's: 100000 to 119996.
  EXPECT_EQ(raw.column("SELECT max(rel_path)" + where + " AND rel_path LIKE 'b/%'"),
            std::vector<std::string>{"b/119996"});
  // Each g is at depth 3 and comes after every depth-2 folder in breadth-first order, so the cap
  // is reached before any g is considered.
  EXPECT_EQ(raw.count("SELECT count(*)" + where + " AND rel_path LIKE '%/g'"), 0);
}

TEST_F(SaveScan, RemovedFoldersAreNeitherWrittenNorCounted) {
  ScanTree tree = make_tree(folder("", 0, folder("gone", 5 * MiB, folder("below", 20 * MiB)), folder("kept", 3 * MiB)),
                            "/data");
  // gone is rated safe before removal, so the zero safe_bytes below shows that removed folders
  // also leave the per-rating sums.
  tree.nodes[find_node(tree, "gone")].own_rating = Rating::safe;
  remove_subtree(tree, find_node(tree, "gone"));
  reaggregate(tree);

  const int64_t id = save(tree);
  EXPECT_EQ(rel_paths(id), (std::vector<std::string>{"", "kept"}));
  // Warning equals the total because only kept remains and it has the default warning rating;
  // below's 20 MiB goes with its removed parent.
  EXPECT_EQ(raw.column("SELECT total_bytes || '|' || safe_bytes || '|' || warning_bytes FROM scans"),
            std::vector<std::string>{std::to_string(3 * MiB) + "|0|" + std::to_string(3 * MiB)});
}

TEST_F(SaveScan, RelPathsUseLossyNamesAndALaterClashReplacesTheEarlierRow) {
  ScanTree tree = make_tree(folder("", 0, folder("x\xff", 2 * MiB, folder("y", 2 * MiB)), folder("x\xfe", 3 * MiB)),
                            "/data");
  const int64_t id = save(tree);
  // Both invalid bytes become U+FFFD, so the two siblings share one rel_path. Breadth first, x\xfe
  // is written after x\xff and its 3 MiB row replaces the 2 MiB one, while y, written later under
  // the shared name, stays.
  EXPECT_EQ(rel_paths(id), (std::vector<std::string>{"", "x\uFFFD", "x\uFFFD/y"}));
  EXPECT_EQ(raw.count("SELECT bytes FROM scan_entries WHERE rel_path = 'x\uFFFD'"), static_cast<int64_t>(3 * MiB));
}

TEST_F(SaveScan, CountsAboveTwoToTheSixtyThreeRoundTrip) {
  ScanTree tree = make_tree(folder("", 0, folder("huge", 0)), "/data");
  // Values with the top bit set must come back unchanged from the store. warning_bytes equals huge
  // because only the root has own bytes, and the root keeps the default warning rating.
  const uint64_t huge = (uint64_t{1} << 63) + 12345;
  for (TreeNode& node : tree.nodes) node.total_bytes = huge;
  tree.nodes[0].total_files = UINT64_MAX;
  tree.nodes[0].own_bytes = huge;
  const int64_t id = save(tree);

  auto scans = store_list_scans(store);
  ASSERT_TRUE(scans.ok());
  EXPECT_EQ((*scans)[0].total_bytes, huge);
  EXPECT_EQ((*scans)[0].total_files, UINT64_MAX);
  EXPECT_EQ((*scans)[0].warning_bytes, huge);
  auto entries = load_scan_entries(store, id);
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(*entries, (ScanEntries{{"", huge}, {"huge", huge}}));
}

TEST_F(SaveScan, KeepsTheNewestScansOfTheSameFolderOnly) {
  const ScanTree data = make_tree(folder("", MiB, folder("sub", MiB)), "/data");
  const ScanTree same_folder_other_spelling = make_tree(folder("", MiB), "/data/");
  const int64_t other = save(make_tree(folder("", MiB), "/other"));
  std::vector<int64_t> ids;
  // Twenty saves fill the history exactly, so this count shows nothing is pruned until the limit
  // is passed.
  for (int i = 0; i < 20; ++i) ids.push_back(save(data));
  ASSERT_EQ(raw.count("SELECT count(*) FROM scans WHERE root_key = '/data'"), 20);

  // The trailing-slash spelling shares root_key '/data', so this save counts in the same history
  // and pushes out the oldest scan, ids[0], together with its entries; the /other scan is
  // untouched.
  ids.push_back(save(same_folder_other_spelling));  // the 21st of "/data"
  EXPECT_EQ(raw.count("SELECT count(*) FROM scans WHERE root_key = '/data'"), 20);
  EXPECT_EQ(raw.count("SELECT count(*) FROM scans WHERE id = " + std::to_string(ids[0])), 0);
  EXPECT_EQ(raw.count("SELECT count(*) FROM scan_entries WHERE scan_id = " + std::to_string(ids[0])), 0);
  EXPECT_EQ(raw.count("SELECT count(*) FROM scans WHERE id = " + std::to_string(other)), 1);
}

TEST_F(SaveScan, PruningOrdersBySaveTimeThenById) {
  const ScanTree data = make_tree(folder("", MiB), "/data");
  std::vector<int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(save(data));

  // All saved in the same second: the smallest id is the oldest.
  raw.exec("UPDATE scans SET started_at = 1000");
  // With keep 3 the fourth scan forces one prune. The new save has a current started_at, later
  // than 1000, so the tie among the three older rows goes to the smallest id, ids[0]. The new row
  // is expected to take the next id, ids[2] + 1.
  save(data, 3);
  EXPECT_EQ(scan_ids(), (std::vector<std::string>{std::to_string(ids[1]), std::to_string(ids[2]),
                                                  std::to_string(ids[2] + 1)}));
  // An earlier save time makes a scan older whatever its id.
  raw.exec("UPDATE scans SET started_at = 1000; UPDATE scans SET started_at = 500 WHERE id = " +
           std::to_string(ids[2] + 1));
  // ids[2] + 1 now has the earliest started_at, so it is pruned even though its id is the largest
  // of the old rows.
  save(data, 3);
  EXPECT_EQ(scan_ids(), (std::vector<std::string>{std::to_string(ids[1]), std::to_string(ids[2]),
                                                  std::to_string(ids[2] + 2)}));
}

TEST_F(SaveScan, AFailureMidSaveLeavesNothingOfThatScan) {
  const ScanTree data = make_tree(folder("", 0, folder("a", MiB, folder("b", MiB)), folder("c", MiB)), "/data");
  // Twenty earlier saves fill the history, so the next save must prune, which is what lets the
  // second trigger fire on its DELETE.
  for (int i = 0; i < 20; ++i) save(data);
  const auto ids_before = scan_ids();
  const int64_t entries_before = raw.count("SELECT count(*) FROM scan_entries");

  struct Case {
    const char* what;
    const char* trigger;
  } cases[] = {
      {"writing an entry",
       "CREATE TRIGGER fail BEFORE INSERT ON scan_entries WHEN NEW.rel_path = 'a/b' "
       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"},
      {"pruning old scans",
       "CREATE TRIGGER fail BEFORE DELETE ON scans BEGIN SELECT RAISE(ABORT, 'injected failure'); END"},
  };
  // Each case expects no new scans or entries rows and no pruned rows, so entries written before
  // 'a/b' and the deletion of the oldest scan must both be undone along with the failed save.
  for (const Case& c : cases) {
    raw.exec(c.trigger);
    auto id = save_scan(store, data, SCAN_HISTORY_KEEP);
    ASSERT_FALSE(id.ok()) << c.what;
    EXPECT_EQ(id.error().text(), "database error: injected failure") << c.what;
    EXPECT_EQ(scan_ids(), ids_before) << c.what;
    EXPECT_EQ(raw.count("SELECT count(*) FROM scan_entries"), entries_before) << c.what;
    // Every case creates a trigger named fail, so it must be dropped before the next case.
    raw.exec("DROP TRIGGER fail");
  }
  // The connection is usable again afterwards.
  EXPECT_GT(save(data), std::stoll(ids_before.back()));
}

TEST(SaveTime, WholeSecondsSince1970AndZeroBeforeIt) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  const struct {
    system_clock::time_point when;
    int64_t seconds;
  } cases[] = {
      {epoch, 0},
      {epoch - nanoseconds(100), 0},
      {epoch - hours(24 * 365 * 10), 0},
      {epoch + milliseconds(1999), 1},
      {epoch + seconds(1'700'000'000) + milliseconds(500), 1'700'000'000},
  };
  // Traced: 1999 ms truncates to 1 second, a half second past a whole second is dropped, and any
  // time before the epoch, even 100 ns, gives 0 rather than a negative count.
  for (const auto& c : cases) EXPECT_EQ(seconds_since_1970(c.when), c.seconds);
}

// Linux names are case-sensitive and "\\" is part of a name: each of these folders keeps a
// history of its own, which neither prunes nor is compared with the other's.
TEST_F(SaveScan, FoldersThatDifferOnlyInCaseOrBackslashKeepSeparateHistories) {
  const std::pair<std::string, std::string> pairs[] = {{"/t/CaseDir", "/t/casedir"}, {"/t/a\\b", "/t/a/b"}};
  for (const auto& [first, second] : pairs) {
    // With keep 1, every save prunes its own root's older scans, so kept surviving the next save
    // shows that other's root counts as a different history.
    const int64_t kept = save(make_tree(folder("", MiB), first), 1);
    const int64_t other = save(make_tree(folder("", 2 * MiB), second), 1);
    EXPECT_EQ(raw.count("SELECT count(*) FROM scans WHERE id = " + std::to_string(kept)), 1) << first;
    // The comparison itself succeeds but yields no value for scans of two different roots.
    auto compared = compare_saved_scans(store, kept, other, COMPARE_LIMIT);
    ASSERT_TRUE(compared.ok());
    EXPECT_FALSE(compared->has_value()) << first << " vs " << second;
  }
}

TEST_F(SaveScan, ARootThatIsNotValidTextIsNotSaved) {
  // Its lossy text would be the key of "/t/x\xfe" too.
  auto saved = save_scan(store, make_tree(folder("", MiB), "/t/x\xff"), SCAN_HISTORY_KEEP);
  ASSERT_FALSE(saved.ok());
  // The message shows the root in its lossy form, and no scans row is left.
  EXPECT_EQ(saved.error().text(),
            "database error: a folder whose path is not valid UTF-8 is not kept in the history: /t/x\uFFFD");
  EXPECT_EQ(raw.count("SELECT count(*) FROM scans"), 0);
}

// A row whose root is not text may keep an earlier version's folded key, the key of a real
// folder: it belongs to no folder's history, so pruning neither counts it nor deletes it,
// whether it is the newest or the oldest row under that key.
TEST_F(SaveScan, AScanWithoutATextRootTakesNoPlaceInAFoldersHistory) {
  for (const char* blob_started_at : {"4102444800", "1"}) {
    SCOPED_TRACE(blob_started_at);
    raw.exec("DELETE FROM scans");
    // Fills the /data history to the limit with text roots before the blob row is added under the
    // same key.
    for (int i = 0; i < SCAN_HISTORY_KEEP; ++i) save(make_tree(folder("", MiB), "/data"));
    raw.exec(std::string("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, "
                         "warning_bytes, critical_bytes) VALUES(X'2F44415441', '/data', ") +
             blob_started_at + ", 1, 1, 0, 1, 0)");
    // This save passes the limit by one, so exactly one text-root row must be pruned to bring the
    // count back to the limit, while the blob row stays.
    save(make_tree(folder("", MiB), "/data"));
    EXPECT_EQ(raw.count("SELECT count(*) FROM scans WHERE root = '/data'"), SCAN_HISTORY_KEEP);
    EXPECT_EQ(raw.count("SELECT count(*) FROM scans WHERE typeof(root) = 'blob'"), 1);
  }
}
