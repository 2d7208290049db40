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
  EXPECT_EQ(*load_marks(store), (MarkMap{{"/home/user/cache", Rating::safe}, {"/data/keep", Rating::critical}}));

  // Another spelling of the same folder replaces both the rating and the stored path text.
  ASSERT_TRUE(store_set_mark(store, "/home/user/CACHE", Rating::warning).ok());
  EXPECT_EQ(raw.column("SELECT path || '|' || rating FROM marks WHERE key = '/home/user/cache'"),
            std::vector<std::string>{"/home/user/CACHE|1"});

  ASSERT_TRUE(store_set_mark(store, "/HOME/USER/CACHE", std::nullopt).ok());
  ASSERT_TRUE(store_set_mark(store, "/never/marked", std::nullopt).ok());
  EXPECT_EQ(*load_marks(store), (MarkMap{{"/data/keep", Rating::critical}}));
}

TEST_F(Marks, PathTextIsStoredLossy) {
  ASSERT_TRUE(store_set_mark(store, "/data/bad\xff", Rating::safe).ok());
  EXPECT_EQ(raw.column("SELECT key || '|' || path FROM marks"),
            std::vector<std::string>{"/data/bad\uFFFD|/data/bad\uFFFD"});
}

TEST_F(Marks, LoadingSkipsUnknownRatingCodes) {
  raw.exec("INSERT INTO marks VALUES ('/s', '/s', 0), ('/w', '/w', 1), ('/c', '/c', 2), "
           "('/three', '/three', 3), ('/minus', '/minus', -1), ('/big', '/big', 9223372036854775807)");
  auto marks = load_marks(store);
  ASSERT_TRUE(marks.ok());
  EXPECT_EQ(*marks, (MarkMap{{"/s", Rating::safe}, {"/w", Rating::warning}, {"/c", Rating::critical}}));
}

TEST_F(Marks, ARatingThatIsNotAnIntegerFailsTheLoad) {
  raw.exec("INSERT INTO marks VALUES ('/s', '/s', 'safe')");
  auto marks = load_marks(store);
  ASSERT_FALSE(marks.ok());
  EXPECT_EQ(marks.error().text().rfind("database error: ", 0), 0u);
}
