/*
 * These tests cover the saved-scan history of a store: listing, fetching, deleting and comparing
 * saved scans. The History fixture writes scan rows and their entries straight through the raw
 * connection, so each test fixes times, ids and sizes before calling the store's functions. Its
 * compare helper wraps compare_saved_scans and turns an error or an absent result into a failed
 * expectation. The last tests tamper with stored cells. An unreadable scan row must be skipped and
 * noted once, while an unreadable entry size must fail the comparison.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "store_fixture.h"

using namespace halvex;
using namespace halvex::test;

namespace {

class History : public StoreTest {
 protected:
  // Writes a saved scan directly, with full control over its time and entries.
  int64_t add_scan(const std::string& root_key, int64_t started_at, const std::map<std::string, uint64_t>& entries) {
    // The scan row and its entries go in one transaction, so the max(id) read below is the id of
    // the row just inserted, and the entries reference it.
    raw.exec("BEGIN");
    // The root and root_key columns both take root_key, and the totals are fixed at 1 to 5, which
    // the listing test checks field by field.
    raw.exec(fmt::format("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, "
                         "warning_bytes, critical_bytes) VALUES('{0}', '{0}', {1}, 1, 2, 3, 4, 5)",
                         root_key, started_at));
    const int64_t id = raw.count("SELECT max(id) FROM scans");
    for (const auto& [rel_path, bytes] : entries)
      raw.exec(fmt::format("INSERT INTO scan_entries VALUES({}, '{}', {})", id, rel_path, static_cast<int64_t>(bytes)));
    raw.exec("COMMIT");
    return id;
  }
  ScanComparison compare(int64_t a, int64_t b, std::size_t limit = COMPARE_LIMIT) {
    auto result = compare_saved_scans(store, a, b, limit);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text());
    EXPECT_TRUE(result.ok() && result->has_value());
    // An empty comparison is returned on failure so a test can go on after the failed expectations
    // instead of dereferencing nothing.
    return result.ok() && result->has_value() ? std::move(**result) : ScanComparison{};
  }
};

}  // namespace

TEST_F(History, ListsEveryScanNewestFirstWithEqualTimesByLargerId) {
  const int64_t a = add_scan("/a", 200, {});
  const int64_t b = add_scan("/b", 100, {});
  const int64_t c = add_scan("/a", 200, {});
  auto scans = store_list_scans(store);
  ASSERT_TRUE(scans.ok());
  std::vector<int64_t> ids;
  for (const ScanRecord& r : *scans) ids.push_back(r.id);
  // a and c share started_at 200, so c, with the larger id, comes first, and b at time 100 comes
  // last.
  EXPECT_EQ(ids, (std::vector<int64_t>{c, a, b}));
  EXPECT_EQ((*scans)[0], (ScanRecord{c, "/a", 200, 1, 2, 3, 4, 5}));
}

TEST_F(History, GetsAScanWithItsRootKeyOrNothing) {
  const ScanTree tree = make_tree(folder("", MiB), "/Data/Photos");
  auto id = save_scan(store, tree, SCAN_HISTORY_KEEP);
  ASSERT_TRUE(id.ok());
  auto scan = store_get_scan(store, *id);
  ASSERT_TRUE(scan.ok() && scan->has_value());
  EXPECT_EQ((*scan)->record.root, "/Data/Photos");
  EXPECT_EQ((*scan)->root_key, "/Data/Photos");
  EXPECT_EQ((*scan)->record.total_bytes, MiB);

  // Only one scan was saved, so id + 1 names no scan, and the call succeeds with an empty
  // optional.
  auto missing = store_get_scan(store, *id + 1);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(History, DeletingAScanTakesItsEntriesAndAnUnknownIdIsNoError) {
  const int64_t kept = add_scan("/a", 1, {{"", 10}, {"x", 5}});
  const int64_t gone = add_scan("/a", 2, {{"", 10}, {"x", 5}});
  ASSERT_TRUE(store_delete_scan(store, gone).ok());
  // Deleting an id that was never saved still succeeds.
  ASSERT_TRUE(store_delete_scan(store, 9999).ok());

  auto scans = store_list_scans(store);
  ASSERT_TRUE(scans.ok());
  ASSERT_EQ(scans->size(), 1u);
  EXPECT_EQ((*scans)[0].id, kept);
  EXPECT_EQ(raw.count("SELECT count(*) FROM scan_entries WHERE scan_id = " + std::to_string(gone)), 0);
  EXPECT_EQ(raw.count("SELECT count(*) FROM scan_entries WHERE scan_id = " + std::to_string(kept)), 2);
}

TEST_F(History, ComparingAScanWithItselfGivesNoChanges) {
  const int64_t id = add_scan("/a", 1, {{"", 10}, {"x", 5}});
  const ScanComparison result = compare(id, id);
  EXPECT_EQ(result.older.id, id);
  EXPECT_EQ(result.newer.id, id);
  EXPECT_TRUE(result.changes.empty());
}

TEST_F(History, ComparisonIsNoneForAMissingScanOrAnotherFolder) {
  const int64_t a = add_scan("/a", 1, {{"", 10}});
  const int64_t other_folder = add_scan("/b", 2, {{"", 10}});
  // "/A" differs from "/a" only in case, and root keys match exactly, so these count as two
  // folders.
  const int64_t other_case = add_scan("/A", 3, {{"", 10}});
  for (auto [x, y] : {std::pair{a, other_folder}, {a, other_case}, {a, int64_t{9999}}, {int64_t{9999}, a}}) {
    auto result = compare_saved_scans(store, x, y, COMPARE_LIMIT);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->has_value()) << x << " vs " << y;
  }
}

TEST_F(History, OlderIsBySaveTimeThenIdWhicheverWayTheIdsAreGiven) {
  const int64_t later_time = add_scan("/a", 300, {});
  const int64_t first_of_second = add_scan("/a", 200, {});
  const int64_t second_of_second = add_scan("/a", 200, {});
  // Each case gives the two ids in either order. The older scan is the one with the earlier
  // started_at, and on equal times the one with the smaller id.
  const struct {
    int64_t a, b, older, newer;
  } cases[] = {
      {later_time, first_of_second, first_of_second, later_time},
      {first_of_second, later_time, first_of_second, later_time},
      {first_of_second, second_of_second, first_of_second, second_of_second},
      {second_of_second, first_of_second, first_of_second, second_of_second},
  };
  for (const auto& c : cases) {
    const ScanComparison result = compare(c.a, c.b);
    EXPECT_EQ(result.older.id, c.older) << c.a << " vs " << c.b;
    EXPECT_EQ(result.newer.id, c.newer) << c.a << " vs " << c.b;
  }
}

TEST_F(History, ChangesHaveTheirKindsAndSortByMagnitudeThenRelPath) {
  const int64_t before = add_scan("/a", 1, {{"", 1000}, {"b", 300}, {"a", 100}, {"c", 50}, {"same", 7}});
  const int64_t after = add_scan("/a", 2, {{"", 1200}, {"b", 100}, {"a", 300}, {"d", 80}, {"same", 7}});
  // Changes are ordered by the size of the delta, largest first, with ties broken by rel_path. ""
  // and "a" both grow by 200, and "b" shrinks by 200, so it follows them by path. "same" is
  // unchanged and is left out. The call passes (after, before), yet before is still the older
  // scan.
  const std::vector<ScanChange> expected = {
      {"", 1000, 1200, 200, ChangeKind::grown},
      {"a", 100, 300, 200, ChangeKind::grown},
      {"b", 300, 100, -200, ChangeKind::shrunk},
      {"d", 0, 80, 80, ChangeKind::newFolder},
      {"c", 50, 0, -50, ChangeKind::gone},
  };
  EXPECT_EQ(compare(after, before).changes, expected);
}

TEST_F(History, MagnitudeIsUnsignedSoHugeShrinksSortFirst) {
  const uint64_t two63 = uint64_t{1} << 63;
  const int64_t before = add_scan("/a", 1, {{"gone", two63}, {"grew", 1}, {"max", 0}});
  const int64_t after = add_scan("/a", 2, {{"grew", (uint64_t{1} << 62) + 1}, {"max", UINT64_MAX}});
  // The delta of "gone" is 0 - 2^63 = INT64_MIN, whose unsigned magnitude 2^63 is the largest. For
  // "max", UINT64_MAX - 0 wraps to -1, so its magnitude is 1 and it sorts last even though it
  // grew.
  const std::vector<ScanChange> expected = {
      {"gone", two63, 0, INT64_MIN, ChangeKind::gone},
      {"grew", 1, (uint64_t{1} << 62) + 1, int64_t{1} << 62, ChangeKind::grown},
      {"max", 0, UINT64_MAX, -1, ChangeKind::grown},
  };
  EXPECT_EQ(compare(before, after).changes, expected);
}

TEST_F(History, KeepsTheLargestChangesUpToTheLimit) {
  std::map<std::string, uint64_t> old_entries, new_entries;
  for (int i = 0; i < 600; ++i) {
    const std::string rel_path = fmt::format("f{:03}", i);
    old_entries[rel_path] = 1000;
    // 7 and 600 share no factor, so (i * 7) % 600 visits each of 0..599 once.
    new_entries[rel_path] = 1000 + ((i * 7) % 600) + 1;  // deltas 1..600, shuffled
  }
  const int64_t before = add_scan("/a", 1, old_entries);
  const int64_t after = add_scan("/a", 2, new_entries);
  const ScanComparison result = compare(before, after, 500);
  ASSERT_EQ(result.changes.size(), 500u);
  // With a limit of 500, the kept deltas run from 600 down to 101, in order.
  for (size_t i = 0; i < result.changes.size(); ++i) EXPECT_EQ(result.changes[i].delta, 600 - int64_t(i));
}

TEST_F(History, ComparesTwoRealSaves) {
  const int64_t first =
      *save_scan(store, make_tree(folder("", 0, folder("logs", 2 * MiB), folder("old", 3 * MiB)), "/data"), 20);
  const int64_t second =
      *save_scan(store, make_tree(folder("", 0, folder("logs", 5 * MiB), folder("new", MiB)), "/data"), 20);
  // Each root total is the sum of its children: 2 + 3 = 5 MiB before and 5 + 1 = 6 MiB after. At
  // the 3 MiB tie "logs" precedes "old", and at the 1 MiB tie "" precedes "new".
  const std::vector<ScanChange> expected = {
      {"logs", 2 * MiB, 5 * MiB, int64_t(3 * MiB), ChangeKind::grown},
      {"old", 3 * MiB, 0, -int64_t(3 * MiB), ChangeKind::gone},
      {"", 5 * MiB, 6 * MiB, int64_t(MiB), ChangeKind::grown},
      {"new", 0, MiB, int64_t(MiB), ChangeKind::newFolder},
  };
  EXPECT_EQ(compare(second, first).changes, expected);
}

// A saved scan with a cell no version writes is left out of the history and noted once:
// the others list and compare, and it reads as a missing scan.
TEST_F(History, AScanRowThatCannotBeReadIsLeftOutAndNotedOnce) {
  const struct {
    const char* tamper;
    const char* note;
  } cases[] = {
      {"UPDATE scans SET total_files = 'zz' WHERE id = 2", "column 4 (total_files) holds text, expected integer"},
      {"UPDATE scans SET total_bytes = 1.5 WHERE id = 2", "column 3 (total_bytes) holds real, expected integer"},
      {"UPDATE scans SET started_at = X'00' WHERE id = 2", "column 2 (started_at) holds blob, expected integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tamper);
    // Clearing sqlite_sequence restarts ids at 1, so each tamper's "id = 2" hits the middle scan,
    // odd.
    raw.exec("DELETE FROM scan_entries; DELETE FROM scans; DELETE FROM sqlite_sequence");
    // A freshly opened store receives the log callback, so the notes gathered belong to this case
    // alone.
    Store reopened = open_store(db_path);
    std::vector<std::string> notes;
    reopened.set_log([&](std::string_view note) { notes.emplace_back(note); });
    const int64_t first = add_scan("/a", 1, {{"x", 1}});
    const int64_t odd = add_scan("/a", 2, {{"x", 2}});
    const int64_t last = add_scan("/a", 3, {{"x", 3}});
    raw.exec(c.tamper);

    auto listed = store_list_scans(reopened);
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    std::vector<int64_t> ids;
    for (const ScanRecord& r : *listed) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{last, first}));
    auto got = store_get_scan(reopened, odd);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_FALSE(got->has_value());
    auto with_odd = compare_saved_scans(reopened, first, odd, COMPARE_LIMIT);
    ASSERT_TRUE(with_odd.ok()) << with_odd.error().text();
    EXPECT_FALSE(with_odd->has_value());
    auto others = compare_saved_scans(reopened, first, last, COMPARE_LIMIT);
    ASSERT_TRUE(others.ok() && others->has_value());
    // The odd scan is read by the listing, the get and the comparison, yet exactly one note is
    // expected.
    EXPECT_EQ(notes, std::vector<std::string>{fmt::format("a saved scan is ignored (id {}, /a): {}", odd, c.note)});
  }
}

// An entry whose size cannot be read fails the comparison: it must not show a folder as gone.
TEST_F(History, AnEntryWhoseBytesCannotBeReadFailsTheComparison) {
  const int64_t id = add_scan("/a", 1, {{"x", 1}});
  // Every entry's size becomes text, so the comparison must return an error rather than treat the
  // entry as missing.
  raw.exec("UPDATE scan_entries SET bytes = 'many'");
  auto compared = compare_saved_scans(store, id, id, 10);
  ASSERT_FALSE(compared.ok());
  EXPECT_EQ(compared.error().text(), "database error: column 1 (bytes) holds text, expected integer");
}
