// A history file put back from a backup while Halvex runs, by rename or by copying over it,
// and what must not be taken for that: Halvex's own writes, another Halvex writing the same
// file, a -wal a crash left, a reader holding the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "store_fixture.h"
#include "support/history_backup.h"

using namespace halvex;
using namespace halvex::test;

namespace {

const std::string kReplaced =
    "database error: the history file was moved or replaced while Halvex ran; restart Halvex to use it";

std::string failure(const Result<Unit, StoreError>& result) { return result.ok() ? "no error" : result.error().text(); }

}  // namespace

// Nothing Halvex writes waits in the -wal: a backup renamed over the file would be read with
// it, by whichever program opens the path next.
TEST(RestoredHistory, EveryWriteLeavesNothingWaitingInTheLog) {
  TempDir dir;
  const std::string db_path = dir / "halvex.db";
  Store store = open_store(db_path);
  const struct {
    const char* what;
    std::function<bool()> write;
  } writes[] = {
      {"setting a mark", [&] { return store_set_mark(store, "/data/a", Rating::critical).ok(); }},
      {"clearing a mark", [&] { return store_set_mark(store, "/data/a", std::nullopt).ok(); }},
      {"saving a scan", [&] { return save_scan(store, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok(); }},
      {"deleting a scan", [&] { return store_delete_scan(store, 1).ok(); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.what);
    ASSERT_TRUE(write.write());
    EXPECT_EQ(wal_bytes(db_path), 0u);
  }
}

// The user renames a backup over the history file while Halvex runs, and starts Halvex again
// later, with the first one still open or after it ended: the backup is read as it is.
TEST(RestoredHistory, ABackupRenamedOverTheFileIsReadAsItIsByTheNextHalvex) {
  for (const bool first_still_runs : {true, false}) {
    SCOPED_TRACE(first_still_runs ? "the first Halvex still runs" : "the first Halvex ended");
    TempDir dir;
    const std::string path = dir / "halvex.db";
    make_history_backup(dir / "backup.db", {{"/data/backup", 2}});
    std::optional<Store> first(open_store(path));
    ASSERT_TRUE(store_set_mark(*first, "/data/backup", Rating::safe).ok());
    ASSERT_TRUE(store_set_mark(*first, "/data/since", Rating::warning).ok());
    ASSERT_TRUE(save_scan(*first, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok());

    std::filesystem::rename(dir / "backup.db", path);
    if (!first_still_runs) first.reset();
    Store next = open_store(path);
    EXPECT_EQ(*load_marks(next), (MarkMap{{"/data/backup", Rating::critical}}));
    EXPECT_EQ(store_list_scans(next)->size(), 0u);
  }
}

// The user copies a backup over the history file while Halvex runs: the same file, its bytes
// replaced. SQLite would read it mixed with pages it kept of the file before. What is read is
// the backup's or nothing (a delete then deletes nothing), and Halvex writes nothing more into
// the file.
TEST(RestoredHistory, ABackupCopiedOverTheOpenFileIsNeverReadMixedNorWritten) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  std::vector<std::pair<std::string, int>> backup_marks{{"/data/node_modules", 2}};
  MarkMap backup{{"/data/node_modules", Rating::critical}};
  for (int i = 0; i < 50; ++i) {
    const std::string folder = "/data/project-" + std::to_string(i) + "/build";
    backup_marks.emplace_back(folder, 1);
    backup[folder] = Rating::warning;
  }
  make_history_backup(dir / "backup.db", backup_marks);
  Store store = open_store(path);
  ASSERT_TRUE(store_set_mark(store, "/data/node_modules", Rating::safe).ok());
  ASSERT_TRUE(store_set_mark(store, "/data/other", Rating::warning).ok());
  ASSERT_EQ(load_marks(store)->size(), 2u);

  copy_in_place(dir / "backup.db", path);

  // Read for a delete, or to rate a scan: the backup's marks, or an error saying why not.
  for (auto* read : {&load_marks_for_delete, &load_marks}) {
    auto marks = (*read)(store);
    if (marks.ok()) {
      EXPECT_EQ(*marks, backup);
    } else {
      EXPECT_EQ(marks.error().text(), kReplaced);
    }
  }
  auto scans = store_list_scans(store);
  EXPECT_TRUE(scans.ok() ? scans->empty() : scans.error().text() == kReplaced);
  EXPECT_EQ(failure(store_set_mark(store, "/data/node_modules", Rating::safe)), kReplaced);
  EXPECT_FALSE(save_scan(store, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok());
  EXPECT_EQ(failure(store_delete_scan(store, 1)), kReplaced);
  Store next = open_store(path);
  EXPECT_EQ(*load_marks(next), backup) << "the backup is left whole";
}

// Another Halvex with the same history open, or another program using SQLite, writes marks and
// scans: nothing was replaced, and each delete rates with every mark made so far.
TEST(RestoredHistory, WritesOfOtherConnectionsAreFollowed) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  Store first = open_store(path);
  Store second = open_store(path);
  ASSERT_TRUE(load_marks(first).ok());
  ASSERT_TRUE(load_marks(second).ok());

  ASSERT_TRUE(store_set_mark(second, "/data/a", Rating::critical).ok());
  EXPECT_EQ(*load_marks_for_delete(first), (MarkMap{{"/data/a", Rating::critical}}));
  ASSERT_TRUE(store_set_mark(first, "/data/b", Rating::safe).ok());
  ASSERT_TRUE(save_scan(second, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok());
  const MarkMap both{{"/data/a", Rating::critical}, {"/data/b", Rating::safe}};
  EXPECT_EQ(*load_marks_for_delete(second), both);
  EXPECT_EQ(store_list_scans(first)->size(), 1u);
  EXPECT_EQ(*load_marks_for_delete(first), both);

  RawDb(path).exec("INSERT INTO marks(key, path, rating) VALUES('/data/c', '/data/c', 2)");
  EXPECT_EQ(load_marks_for_delete(first)->size(), 3u);
  EXPECT_EQ(load_marks_for_delete(second)->size(), 3u);
  EXPECT_TRUE(store_set_mark(first, "/data/d", Rating::warning).ok());
  EXPECT_TRUE(store_delete_scan(second, 1).ok());
  EXPECT_EQ(load_marks_for_delete(second)->size(), 4u);
  EXPECT_EQ(wal_bytes(path), 0u);
}

// A -wal that a crash left beside the file holds committed writes of that file: they are read,
// go into the file when it is opened, and are no replacement.
TEST(RestoredHistory, WritesACrashLeftInTheLogAreKept) {
  TempDir dir;
  const std::string live = dir / "live.db";
  ASSERT_TRUE(open_database(live).ok());
  RawDb crashed(live);  // still open: its -wal is not emptied
  crashed.exec("PRAGMA wal_autocheckpoint=0");
  crashed.exec("INSERT INTO marks(key, path, rating) VALUES('/data/a', '/data/a', 2)");
  ASSERT_GT(wal_bytes(live), 0u);
  const std::string path = dir / "halvex.db";
  std::filesystem::copy_file(live, path);
  std::filesystem::copy_file(live + "-wal", path + "-wal");

  Store store = open_store(path);
  EXPECT_EQ(wal_bytes(path), 0u);
  EXPECT_EQ(*load_marks_for_delete(store), (MarkMap{{"/data/a", Rating::critical}}));
  EXPECT_TRUE(store_set_mark(store, "/data/b", Rating::safe).ok());
}

// While another program reads the history, what Halvex writes cannot leave the log (SQLite
// waits for the reader up to the busy timeout). The write stands and the log says so once; the
// file is still trusted, and the next write empties the log.
TEST(RestoredHistory, AWriteWhileAnotherProgramReadsLeavesTheLogAtTheNextWrite) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  Store store = open_store(path);
  std::vector<std::string> notes;
  store.set_log([&](std::string_view note) { notes.emplace_back(note); });
  {
    RawDb reader(path);
    reader.exec("BEGIN");
    ASSERT_EQ(reader.column("SELECT count(*) FROM marks"), std::vector<std::string>{"0"});
    ASSERT_TRUE(store_set_mark(store, "/data/a", Rating::critical).ok());
    EXPECT_GT(wal_bytes(path), 0u);
    reader.exec("COMMIT");
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].starts_with("the history's write-ahead log could not be emptied (database error: ")) << notes[0];
  EXPECT_EQ(*load_marks_for_delete(store), (MarkMap{{"/data/a", Rating::critical}}));
  ASSERT_TRUE(store_set_mark(store, "/data/b", Rating::safe).ok());
  EXPECT_EQ(wal_bytes(path), 0u);
  EXPECT_EQ(load_marks_for_delete(store)->size(), 2u);
}
