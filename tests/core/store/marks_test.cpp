#include <gtest/gtest.h>

#include "store_fixture.h"

using namespace halvex;
using namespace halvex::test;

namespace {
using Marks = StoreTest;
}

TEST_F(Marks, SetReplaceAndClearByPathKey) {
  ASSERT_TRUE(store_set_mark(store, "/Home/User/Cache/", Rating::safe).ok());
  ASSERT_TRUE(store_set_mark(store, "/data/keep", Rating::critical).ok());
  // Names are case-sensitive and "\\" belongs to a name: these are other folders.
  ASSERT_TRUE(store_set_mark(store, "/home/user/cache", Rating::warning).ok());
  ASSERT_TRUE(store_set_mark(store, "/data\\keep", Rating::safe).ok());
  EXPECT_EQ(*load_marks(store), (MarkMap{{"/Home/User/Cache", Rating::safe},
                                         {"/data/keep", Rating::critical},
                                         {"/home/user/cache", Rating::warning},
                                         {"/data\\keep", Rating::safe}}));

  // Another spelling of the same folder replaces both the rating and the stored path text.
  ASSERT_TRUE(store_set_mark(store, "/Home/User/Cache//", Rating::warning).ok());
  EXPECT_EQ(raw.column("SELECT path || '|' || rating FROM marks WHERE key = '/Home/User/Cache'"),
            std::vector<std::string>{"/Home/User/Cache//|1"});

  ASSERT_TRUE(store_set_mark(store, "/Home/User/Cache", std::nullopt).ok());
  ASSERT_TRUE(store_set_mark(store, "/never/marked", std::nullopt).ok());
  ASSERT_TRUE(store_set_mark(store, "/data\\keep", std::nullopt).ok());
  EXPECT_EQ(*load_marks(store), (MarkMap{{"/data/keep", Rating::critical}, {"/home/user/cache", Rating::warning}}));
}

TEST_F(Marks, MarksHandedOutStayAsTheyWereReadWhileLaterMarksAreKnown) {
  ASSERT_TRUE(store_set_mark(store, "/data/a", Rating::safe).ok());
  auto before = load_shared_marks(store);
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(store_set_mark(store, "/data/b", Rating::critical).ok());
  ASSERT_TRUE(store_set_mark(store, "/data/a", std::nullopt).ok());
  EXPECT_EQ(**before, (MarkMap{{"/data/a", Rating::safe}})) << "a reader's marks never change under it";
  const MarkMap now{{"/data/b", Rating::critical}};
  EXPECT_EQ(**load_shared_marks(store), now);
  EXPECT_EQ(*load_marks(store), now);
  // Another program's write is read, not the marks known.
  raw.exec("INSERT INTO marks(key, path, rating) VALUES('/data/c', '/data/c', 0)");
  EXPECT_EQ(**load_shared_marks(store), (MarkMap{{"/data/b", Rating::critical}, {"/data/c", Rating::safe}}));
}

TEST_F(Marks, AFolderWhosePathIsNotValidTextIsNotMarked) {
  // Its lossy text would be shared by "/data/bad\xfe" and by a name really holding U+FFFD.
  auto marked = store_set_mark(store, "/data/bad\xff", Rating::safe);
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error().text(), "database error: a folder whose path is not valid UTF-8 cannot be marked: /data/bad\uFFFD");
  EXPECT_EQ(raw.count("SELECT count(*) FROM marks"), 0);
}

TEST_F(Marks, KeysOfEarlierVersionsAreMadeExactOnOpeningAndReadTheSameBefore) {
  // Earlier versions keyed lower-cased, with "\\" read as "/".
  raw.exec("INSERT INTO marks VALUES ('/home/ann/build', '/home/ann/Build/', 0), ('/t/a/b', '/t/a\\b', 2), "
           "('/kept', '/kept', 1)");
  raw.exec("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, warning_bytes, "
           "critical_bytes) VALUES ('/t/CaseDir', '/t/casedir', 1, 0, 0, 0, 0, 0), "
           "('/t/CaseDir', '/t/casedir', 2, 0, 0, 0, 0, 0), ('/t/casedir', '/t/casedir', 3, 0, 0, 0, 0, 0)");
  const MarkMap exact{{"/home/ann/Build", Rating::safe}, {"/t/a\\b", Rating::critical}, {"/kept", Rating::warning}};
  auto expect_exact_reads = [&](Store& s) {
    EXPECT_EQ(*load_marks(s), exact);
    EXPECT_TRUE(compare_saved_scans(s, 1, 2, 10)->has_value());
    EXPECT_FALSE(compare_saved_scans(s, 2, 3, 10)->has_value()) << "/t/CaseDir and /t/casedir are two folders";
  };
  // The store opened before these rows were written has not rewritten them.
  expect_exact_reads(store);
  for (int open = 0; open < 2; ++open) {  // a second opening changes nothing more
    Store reopened = open_store(db_path);
    expect_exact_reads(reopened);
    EXPECT_EQ(raw.column("SELECT root_key FROM scans ORDER BY id"),
              (std::vector<std::string>{"/t/CaseDir", "/t/CaseDir", "/t/casedir"}));
  }
}

TEST_F(Marks, LoadingSkipsUnknownRatingCodes) {
  raw.exec("INSERT INTO marks VALUES ('/s', '/s', 0), ('/w', '/w', 1), ('/c', '/c', 2), "
           "('/three', '/three', 3), ('/minus', '/minus', -1), ('/big', '/big', 9223372036854775807)");
  auto marks = load_marks(store);
  ASSERT_TRUE(marks.ok());
  EXPECT_EQ(*marks, (MarkMap{{"/s", Rating::safe}, {"/w", Rating::warning}, {"/c", Rating::critical}}));
}

TEST_F(Marks, ARowThatIsNoMarkIsSkippedAndNotedOnce) {
  raw.exec("INSERT INTO marks VALUES ('/s', '/s', 0), ('/text', '/text', 'safe'), ('/real', '/real', 1.5), "
           "('/blob', '/blob', X'00'), ('/code', '/code', 7), ('/blob-path', X'2F62', 1)");
  std::vector<std::string> notes;
  store.set_log([&](std::string_view note) { notes.emplace_back(note); });
  for (int load = 0; load < 2; ++load) {
    auto marks = load_marks(store);
    ASSERT_TRUE(marks.ok()) << marks.error().text();
    EXPECT_EQ(*marks, (MarkMap{{"/s", Rating::safe}}));
  }
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "a stored mark is ignored (row 2, /text): column 2 (rating) holds text, expected integer",
                       "a stored mark is ignored (row 3, /real): column 2 (rating) holds real, expected integer",
                       "a stored mark is ignored (row 4, /blob): column 2 (rating) holds blob, expected integer",
                       "a stored mark is ignored (row 5, /code): unknown rating code 7",
                       "a stored mark is ignored (row 6): its path is not text",
                   }));
}

TEST_F(Marks, RowsMeetingOnAKeyKeepTheNewerMarkWhateverTheOrderOfUpdates) {
  // The first row's new key is the second row's old key: re-keying in row order must not
  // replace the second row before it has moved on to its own key.
  raw.exec("INSERT INTO marks VALUES ('/t/k', '/t/K', 0), ('/t/K', '/t/K2', 2)");
  // Two rows that truly meet on one key: the later one wins, in either table order.
  raw.exec("INSERT INTO marks VALUES ('/u/new', '/u/New', 1), ('/u/New', '/u/New', 2)");
  raw.exec("INSERT INTO marks VALUES ('/v/New', '/v/New', 2), ('/v/new', '/v/New', 0)");
  // A later row that cannot be read decides nothing, whether it holds the key the older
  // mark needs or a key of its own: the older mark holds, in memory and on disk.
  raw.exec("INSERT INTO marks VALUES ('/w/new', '/w/New', 1), ('/w/New', '/w/New', 'zz')");
  raw.exec("INSERT INTO marks VALUES ('/x/New', '/x/New', 2), ('/x/New/', '/x/New/', 'zz')");
  const MarkMap expected{{"/t/K", Rating::safe},      {"/t/K2", Rating::critical}, {"/u/New", Rating::critical},
                         {"/v/New", Rating::safe},    {"/w/New", Rating::warning}, {"/x/New", Rating::critical}};
  EXPECT_EQ(*load_marks(store), expected) << "before the keys are rewritten";
  Store reopened = open_store(db_path);
  EXPECT_EQ(*load_marks(reopened), expected);
  // The rows that are no mark stay as they were, but for a key a mark needed (now NULL).
  EXPECT_EQ(raw.column("SELECT ifnull(key, 'NULL') || '|' || path || '|' || rating FROM marks "
                       "WHERE path LIKE '/w/%' OR path LIKE '/x/%' ORDER BY rowid"),
            (std::vector<std::string>{"/w/New|/w/New|1", "NULL|/w/New|zz", "/x/New|/x/New|2", "/x/New/|/x/New/|zz"}));
}

TEST_F(Marks, SettingAMarkAgainMakesItTheNewest) {
  ASSERT_TRUE(store_set_mark(store, "/w/Old", Rating::safe).ok());
  ASSERT_TRUE(store_set_mark(store, "/w/x", Rating::safe).ok());
  ASSERT_TRUE(store_set_mark(store, "/w/Old", Rating::critical).ok());
  EXPECT_EQ(raw.column("SELECT key FROM marks ORDER BY rowid"), (std::vector<std::string>{"/w/x", "/w/Old"}));
}
