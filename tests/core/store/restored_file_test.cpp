// A history file put back from a backup while Halvex runs, by rename or by copying over it,
// between two of its uses: the next use reads it whole. What must not change that: Halvex's own
// writes, another Halvex writing the same file, a -wal a crash left, a reader holding the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "core/store/waiting_log.h"
#include "store_fixture.h"
#include "support/child_process.h"
#include "support/held_reader.h"
#include "support/history_backup.h"

using namespace halvex;
using namespace halvex::test;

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
// replaced. Nothing of the file before is kept between uses: the next use reads the backup
// whole and goes on with it as the history, and other programs read it whole.
TEST(RestoredHistory, ABackupCopiedOverTheOpenFileIsReadAfreshAndKept) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  std::vector<std::pair<std::string, int>> backup_marks{{"/data/node_modules", 2}};
  MarkMap backup{{"/data/node_modules", Rating::critical}};
  for (int i = 0; i < 400; ++i) {  // larger than the file it replaces
    const std::string folder = "/data/project-" + std::to_string(i) + "/build";
    backup_marks.emplace_back(folder, 1);
    backup[folder] = Rating::warning;
  }
  make_history_backup(dir / "backup.db", backup_marks);
  RawDb(dir / "backup.db").exec("INSERT INTO scans(root, root_key, started_at, total_bytes, total_files, safe_bytes, "
                                "warning_bytes, critical_bytes) VALUES('/data', '/data', 1, 1, 1, 0, 1, 0)");
  Store store = open_store(path);
  ASSERT_TRUE(store_set_mark(store, "/data/node_modules", Rating::safe).ok());
  ASSERT_TRUE(store_set_mark(store, "/data/other", Rating::warning).ok());
  ASSERT_EQ(load_marks(store)->size(), 2u);

  copy_in_place(dir / "backup.db", path);

  auto read = load_marks_for_delete(store);
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(*read, backup);
  ASSERT_TRUE(store_list_scans(store).ok());
  EXPECT_EQ(store_list_scans(store)->size(), 1u);
  {
    RawDb other(path);
    EXPECT_EQ(other.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(other.count("SELECT count(*) FROM marks"), static_cast<int64_t>(backup.size()));
  }
  ASSERT_TRUE(store_set_mark(store, "/data/new", Rating::safe).ok());
  backup["/data/new"] = Rating::safe;
  Store next = open_store(path);
  EXPECT_EQ(*load_marks(next), backup) << "the backup is kept whole, with what was marked since";
}

// A sqlite3 shell holds a read of the history (inside BEGIN; SELECT) while the user marks a
// folder: the mark waits in the log, which belongs to the file it was written to. A sync tool
// then renames a backup over the file. SQLite would read that log into the backup: Halvex says
// so and neither reads nor writes the history, so a delete deletes nothing. Once the shell has
// ended, the mark goes into the old file and the log is emptied: the backup is the history, its
// marks count, and later marks go into it.
TEST(RestoredHistory, ABackupRenamedOverWhileAReaderKeepsOurMarkInTheLogIsNeverReadWithIt) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  make_history_backup(dir / "backup.db", {{"/data/node_modules", 2}});
  Store store = open_store(path);
  ChildProcess shell = reader_holding_a_read(path);
  ASSERT_EQ(shell.hear(), 'r');
  ASSERT_TRUE(store_set_mark(store, "/data/node_modules", Rating::safe).ok());
  ASSERT_GT(wal_bytes(path), 0u) << "the shell's read keeps the mark in the log";

  std::filesystem::rename(dir / "backup.db", path);
  auto marks = load_marks_for_delete(store);
  ASSERT_FALSE(marks.ok());
  EXPECT_EQ(marks.error().message, kHistoryChangedWithOursWaiting);
  EXPECT_FALSE(store_set_mark(store, "/data/later", Rating::safe).ok());
  EXPECT_FALSE(load_marks(store).ok());

  shell.say('g');
  ASSERT_EQ(shell.wait(), 0);
  auto restored = load_marks_for_delete(store);
  ASSERT_TRUE(restored.ok()) << restored.error().text();
  EXPECT_EQ(*restored, (MarkMap{{"/data/node_modules", Rating::critical}}));
  ASSERT_TRUE(store_set_mark(store, "/data/later", Rating::warning).ok());
  RawDb file(path);
  EXPECT_EQ(file.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(file.column("SELECT path || ' ' || rating FROM marks ORDER BY rowid"),
            (std::vector<std::string>{"/data/node_modules 2", "/data/later 1"}));
}

// Acts that leave what the file holds as it was never stop Halvex: every history command goes
// on, and sees what it saw before.
TEST(RestoredHistory, ActsThatLeaveTheContentAsItWasNeverStopHalvex) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> act;
  } acts[] = {
      {"touch", [](const std::string& p) { ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0); }},
      {"chmod to the mode it has", [](const std::string& p) { ASSERT_EQ(::chmod(p.c_str(), 0644), 0); }},
      {"an extended attribute",
       [](const std::string& p) { ASSERT_EQ(::setxattr(p.c_str(), "user.sync", "1", 1, 0), 0); }},
      {"a new hard link", [](const std::string& p) { ASSERT_EQ(::link(p.c_str(), (p + ".snapshot").c_str()), 0); }},
      {"a backup setting the access time back",
       [](const std::string& p) {
         const timespec times[2] = {{.tv_sec = 1, .tv_nsec = 0}, {.tv_sec = 0, .tv_nsec = UTIME_OMIT}};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       }},
  };
  for (const auto& act : acts) {
    SCOPED_TRACE(act.what);
    TempDir dir;
    const std::string path = dir / "halvex.db";
    Store store = open_store(path);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(store_set_mark(store, "/data/a", Rating::critical).ok());
    ASSERT_TRUE(save_scan(store, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok());
    act.act(path);
    EXPECT_EQ(*load_marks_for_delete(store), (MarkMap{{"/data/a", Rating::critical}}));
    EXPECT_EQ(store_list_scans(store)->size(), 1u);
    EXPECT_TRUE(store_set_mark(store, "/data/b", Rating::safe).ok());
    EXPECT_TRUE(save_scan(store, make_tree(folder("", MiB), "/data"), SCAN_HISTORY_KEEP).ok());
    EXPECT_EQ(load_marks_for_delete(store)->size(), 2u);
  }
}

// Another program's checkpoint moves a write of Halvex that a reader held in the log into the
// file: no replacement, whatever kind of checkpoint it runs.
TEST(RestoredHistory, AnotherProgramsCheckpointOfOurWriteIsNoReplacement) {
  for (const char* mode : {"PASSIVE", "FULL", "RESTART", "TRUNCATE"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string path = dir / "halvex.db";
    Store store = open_store(path);
    RawDb other(path);
    {
      RawDb reader(path);
      reader.exec("BEGIN");
      ASSERT_EQ(reader.count("SELECT count(*) FROM marks"), 0);
      ASSERT_TRUE(store_set_mark(store, "/data/a", Rating::critical).ok());
      reader.exec("COMMIT");
    }
    other.exec(std::string("PRAGMA wal_checkpoint(") + mode + ")");
    EXPECT_EQ(*load_marks_for_delete(store), (MarkMap{{"/data/a", Rating::critical}}));
    EXPECT_TRUE(store_set_mark(store, "/data/b", Rating::safe).ok());
    EXPECT_EQ(store_list_scans(store)->size(), 0u);
  }
}

// Each use leaves the file whole: what is left once this process is killed between uses holds
// every mark. Through a symbolic link SQLite keeps its log beside the link's target, and that
// log is the one emptied.
TEST(RestoredHistory, TheLogEmptiedIsTheOneSqliteWrites) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  const std::string target = dir / "real/halvex.db";
  const std::string link = dir / "halvex.db";
  {
    Store store = open_store(target);
    ASSERT_TRUE(store_set_mark(store, "/data/a", Rating::critical).ok());
    std::filesystem::remove(target + "-wal");
    for (const char* folder : {"/data/b", "/data/c", "/data/d"}) ASSERT_TRUE(store_set_mark(store, folder, Rating::safe).ok());
    // What is left of the history once this process is killed: the file alone.
    std::filesystem::copy_file(target, dir / "left.db");
    EXPECT_EQ(RawDb(dir / "left.db").count("SELECT count(*) FROM marks"), 4);
  }
  std::filesystem::create_symlink(target, link);
  Store linked = open_store(link);
  ASSERT_TRUE(store_set_mark(linked, "/data/e", Rating::critical).ok());
  EXPECT_EQ(wal_bytes(target), 0u) << "the log beside the target";
  EXPECT_EQ(load_marks_for_delete(linked)->size(), 5u);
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
  EXPECT_TRUE(notes[0].ends_with("until no other program reads the history")) << notes[0];
  EXPECT_EQ(*load_marks_for_delete(store), (MarkMap{{"/data/a", Rating::critical}}));
  ASSERT_TRUE(store_set_mark(store, "/data/b", Rating::safe).ok());
  EXPECT_EQ(wal_bytes(path), 0u);
  EXPECT_EQ(load_marks_for_delete(store)->size(), 2u);
}
