// The history file shared with other programs: while Halvex uses it, SQLite holds the locks that
// tell them so, and two Halvex processes with the sqlite3 tool beside them lose nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/store/write.h"
#include "store_fixture.h"
#include "support/child_process.h"

using namespace halvex;
using namespace halvex::test;

namespace {

// SQLite's locks, as its documentation lays them out: on the database file the shared range
// (held by every connection of a WAL database while it is open); in the log's index the write
// lock, the read marks and the "dead man switch" every connection holds while it has the index open.
enum HeldLock : int {
  kFileShared = 1,
  kIndexWrite = 2,
  kIndexRead = 4,
  kIndexInUse = 8,
};

bool locked(int fd, off_t start, off_t length) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  return fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Which of SQLite's locks another process holds on the history at `path` now, as a child
// process finds them with F_GETLK (locks belong to a process: the test's own are seen only so).
int locks_seen_from_outside(const std::string& path) {
  ChildProcess child([&](ChildProcess&) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int index = ::open((path + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    constexpr off_t kPendingByte = 0x40000000;
    int held = 0;
    if (locked(file, kPendingByte + 2, 510)) held |= kFileShared;
    if (locked(index, 120, 1)) held |= kIndexWrite;
    if (locked(index, 123, 5)) held |= kIndexRead;
    if (locked(index, 128, 1)) held |= kIndexInUse;
    return held;
  });
  return child.wait();
}

// Runs `look` once, when a statement of the store's connection that begins with `sql` runs: at
// its first row (a read), or as it starts (a statement of a write transaction).
struct HoldAt {
  std::string_view sql;
  unsigned event;
  std::function<void()> look;
  bool done = false;
};

int hold_at(unsigned event, void* context, void* statement, void* sql_text) {
  auto* hold = static_cast<HoldAt*>(context);
  if (hold->done || event != hold->event) return 0;
  const char* sql = event == SQLITE_TRACE_ROW ? sqlite3_sql(static_cast<sqlite3_stmt*>(statement))
                                              : static_cast<const char*>(sql_text);
  if (sql == nullptr || !std::string_view(sql).starts_with(hold->sql)) return 0;
  hold->done = true;
  hold->look();
  return 0;
}

void trace_each_use(Store& store, HoldAt& hold) {
  store.set_on_open([&hold](sqlite3* db) { sqlite3_trace_v2(db, hold.event, hold_at, &hold); });
}

}  // namespace

// While a read of the marks and while a mark's write are under way, another process finds every
// lock a plain SQLite connection holds at that point: on the file and in the log's index.
TEST(OtherPrograms, SqlitesLocksAreHeldThroughEveryUse) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  Store store = open_store(path);
  ASSERT_TRUE(store_set_mark(store, "/data/a", Rating::critical).ok());

  int plain_read = 0, plain_write = 0;
  {
    RawDb plain(path);
    plain.exec("BEGIN");
    ASSERT_EQ(plain.count("SELECT count(*) FROM marks"), 1);
    plain_read = locks_seen_from_outside(path);
    plain.exec("COMMIT");
    plain.exec("BEGIN IMMEDIATE");
    plain_write = locks_seen_from_outside(path);
    plain.exec("ROLLBACK");
  }
  ASSERT_EQ(plain_read, kFileShared | kIndexRead | kIndexInUse);
  ASSERT_EQ(plain_write & (kFileShared | kIndexWrite | kIndexInUse), kFileShared | kIndexWrite | kIndexInUse);

  int held_read = -1;
  HoldAt read{"SELECT rowid, path, rating FROM marks", SQLITE_TRACE_ROW, [&] { held_read = locks_seen_from_outside(path); }};
  trace_each_use(store, read);
  ASSERT_TRUE(load_marks_for_delete(store).ok());
  EXPECT_EQ(held_read, plain_read) << "during a read";

  int held_write = -1;
  HoldAt write{"INSERT OR REPLACE INTO marks", SQLITE_TRACE_STMT, [&] { held_write = locks_seen_from_outside(path); }};
  trace_each_use(store, write);
  ASSERT_TRUE(store_set_mark(store, "/data/b", Rating::safe).ok());
  EXPECT_EQ(held_write, plain_write) << "during a write";
  store.set_on_open({});

  // Between uses Halvex holds nothing: the sqlite3 tool may take itself for the last user.
  EXPECT_EQ(locks_seen_from_outside(path), 0);
}

namespace {

// One Halvex process on the history at `path`, answering the test's steps: 'm' marks a folder
// of its own (held in its write until the test says 'g' when `hold_writes`), 's' saves a scan,
// 'q' reads its marks for a delete and ends, 0 when each one it marked is there.
int halvex_process(ChildProcess& self, const std::string& path, const std::string& name, bool hold_writes) {
  auto opened = open_database(path);
  if (!opened) return 10;
  Store& store = *opened;
  HoldAt hold{"INSERT OR REPLACE INTO marks", SQLITE_TRACE_STMT, [&] {
                self.say('h');
                if (self.hear() != 'g') ::_exit(11);
              }};
  bool tell_wait = false;
  store.set_lock_wait([&] {
    if (!tell_wait) return;
    tell_wait = false;
    self.say('w');
  });
  MarkMap marked;
  for (int round = 0;; ++round) {
    const char step = self.hear();
    if (step == 'm') {
      hold.done = !hold_writes;
      tell_wait = !hold_writes;
      trace_each_use(store, hold);
      const std::string folder = "/data/" + name + "-" + std::to_string(round);
      const bool done = store_set_mark(store, folder, Rating::critical).ok();
      if (done) marked[folder] = Rating::critical;
      self.say(done ? 'k' : 'e');
    } else if (step == 's') {
      self.say(save_scan(store, make_tree(folder("", MiB), "/data/" + name), SCAN_HISTORY_KEEP).ok() ? 'k' : 'e');
    } else {
      auto marks = load_marks_for_delete(store);
      if (!marks) return 12;
      for (const auto& [folder, rating] : marked)
        if (!marks->contains(folder)) return 13;
      return 0;
    }
  }
}

}  // namespace

// Two Halvex processes mark and save while the sqlite3 tool reads beside them: it opens and
// closes the history while one Halvex writes, and holds a read while the other writes. No process
// dies, no answer is a lock error, and every mark answered as saved is in the file.
TEST(OtherPrograms, TwoHalvexProcessesAndTheSqliteToolLoseNothing) {
  TempDir dir;
  const std::string path = dir / "halvex.db";
  ASSERT_TRUE(open_database(path).ok());
  ChildProcess first([&](ChildProcess& self) { return halvex_process(self, path, "first", true); });
  ChildProcess second([&](ChildProcess& self) { return halvex_process(self, path, "second", false); });

  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE(round);
    first.say('m');
    ASSERT_EQ(first.hear(), 'h') << "the first Halvex holds its write";
    {
      RawDb tool(path);  // `sqlite3 halvex.db 'SELECT count(*) FROM marks'`
      EXPECT_EQ(tool.count("SELECT count(*) FROM marks"), 2 * round);
    }
    EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "the tool took itself for the last user";
    EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
    {
      RawDb reader(path);
      reader.exec("BEGIN");
      EXPECT_EQ(reader.count("SELECT count(*) FROM marks"), 2 * round);
      second.say('m');
      ASSERT_EQ(second.hear(), 'w') << "the second Halvex waits for the first one's write";
      first.say('g');
      EXPECT_EQ(first.hear(), 'k');
      EXPECT_EQ(second.hear(), 'k');
      reader.exec("COMMIT");
    }
    second.say('s');
    EXPECT_EQ(second.hear(), 'k');
  }
  first.say('q');
  second.say('q');
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);

  RawDb file(path);
  EXPECT_EQ(file.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(file.count("SELECT count(*) FROM marks WHERE rating = 2"), 2 * kRounds);
  EXPECT_EQ(file.count("SELECT count(*) FROM scans"), kRounds);
}
