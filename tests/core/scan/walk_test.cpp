#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"
#include "core/scan/file_list.h"
#include "core/scan/progress_ticker.h"
#include "core/scan/walk.h"
#include "core/tree/summary.h"
#include "support/folder_chain.h"
#include "support/private_mounts.h"
#include "support/stopped_scan.h"
#include "support/temp_dir.h"
#include "support/tree_builder.h"
#include "support/unprivileged.h"

using namespace halvex;
using namespace std::chrono_literals;
namespace t = halvex::test;

namespace {

// Collects every progress report; remembers whether one came after `close()`. A thread other
// than the one that made it is watched to its end once it reports (each walk has a reporting
// thread of its own), so that a test can wait until none is left that could report again.
class Reports {
 public:
  ProgressCallback callback() {
    return [this](const ScanProgress& p) {
      watch_this_thread();
      std::lock_guard lock(mutex_);
      if (closed_) late_ = true;
      all_.push_back(p);
      changed_.notify_all();
    };
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  std::vector<ScanProgress> all() {
    std::lock_guard lock(mutex_);
    return all_;
  }
  bool late() {
    std::lock_guard lock(mutex_);
    return late_;
  }
  // Returns once every thread that reported (but the one that made this) has ended, or once a
  // report came after close().
  void wait_until_reporters_end() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reporting_threads_ == 0 || late_; });
  }

 private:
  // Lives as long as the thread that reported.
  class ThreadWatch {
   public:
    explicit ThreadWatch(Reports* reports) : reports_(reports) {}
    ThreadWatch(const ThreadWatch&) = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;
    ~ThreadWatch() { reports_->thread_ended(); }

   private:
    Reports* reports_;
  };

  void watch_this_thread() {
    if (std::this_thread::get_id() == maker_) return;
    thread_local std::optional<ThreadWatch> watch;
    if (watch) return;
    {
      std::lock_guard lock(mutex_);
      ++reporting_threads_;
    }
    watch.emplace(this);
  }
  void thread_ended() {
    std::lock_guard lock(mutex_);
    --reporting_threads_;
    changed_.notify_all();
  }

  const std::thread::id maker_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ScanProgress> all_;
  bool closed_ = false;
  bool late_ = false;
  int reporting_threads_ = 0;  // threads that reported and have not ended
};

// How many threads this process runs now.
size_t running_threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Threads:")) return std::stoul(line.substr(8));
  ADD_FAILURE() << "no thread count in /proc/self/status";
  return 0;
}

Result<ScanTree, ScanError> scan(const std::string& root, Reports* reports = nullptr,
                                 std::chrono::milliseconds interval = 60s) {
  ScanControl control;
  auto result = run_scan(root, control, interval, reports ? reports->callback() : ProgressCallback{});
  if (reports) reports->close();
  return result;
}

std::vector<std::string> child_names(const ScanTree& tree, NodeId id) {
  std::vector<std::string> out;
  for (NodeId c : tree.children(id)) out.emplace_back(tree.name(c));
  return out;
}

// The folder names of a listing, in the order the file system gives them.
std::vector<std::string> listed_folders(const std::string& path) {
  const platform::Fd dir = platform::open_dir(path).value();
  platform::FolderListing listing(dir);
  std::vector<std::string> out;
  platform::ListedEntry e;
  while (listing.next(e))
    if (e.kind == platform::EntryKind::folder) out.emplace_back(e.name);
  return out;
}

}  // namespace

TEST(RunScan, RootErrors) {
  t::TempDir dir;
  Reports reports;
  const size_t threads = running_threads();
  auto missing = scan(dir / "missing", &reports, 1ms);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ScanError::Kind::Io);
  EXPECT_EQ(missing.error().text(), "folder not found or not readable: No such file or directory (os error 2)");
  // No report came, and none can come later: the failed scan left no thread running (one that
  // an earlier test ended may have gone meanwhile).
  EXPECT_LE(running_threads(), threads);
  EXPECT_TRUE(reports.all().empty());

  t::write_file(dir / "sub/file.txt", 10);
  t::make_symlink(dir / "sub/file.txt", dir / "link");
  const std::string canonical_file = platform::canonicalize(dir / "sub/file.txt").value();
  for (const std::string& root : {dir / "sub/../sub/file.txt", dir / "link"}) {
    auto file = scan(root);
    ASSERT_FALSE(file) << root;
    EXPECT_EQ(file.error().kind, ScanError::Kind::NotAFolder);
    EXPECT_EQ(file.error().path, canonical_file);
    EXPECT_EQ(file.error().text(), "not a folder: " + canonical_file);
  }
}

TEST(RunScan, EmptyRootGivesOneNodeAndOnlyTheFinalReport) {
  t::TempDir dir;
  t::make_dirs(dir / "empty");
  Reports reports;
  auto tree = scan(dir / "empty/.", &reports, 60s);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->root, platform::canonicalize(dir / "empty").value());
  ASSERT_EQ(tree->size(), 1u);
  EXPECT_EQ(tree->nodes[0].total_bytes, 0u);
  EXPECT_EQ(tree->nodes[0].total_files, 0u);
  EXPECT_FALSE(tree->cancelled);
  EXPECT_LT(tree->scan_ms, 60000u);  // the sleeping progress thread is woken, not waited out
  auto all = reports.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].dirs, 1u);
  EXPECT_EQ(all[0].files, 0u);
  EXPECT_EQ(all[0].current, tree->root);
}

TEST(RunScan, SizesAllocatedAndLinksCountedAsEmptyFiles) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/zero", 0);
  t::write_file(root + "/one", 1);
  t::write_file(root + "/more", 4097);
  t::write_file(root + "/target/big", 10000);
  // What the file system allocated, whatever its block size: more than the logical size.
  const uint64_t own = t::allocated_bytes(root + "/one") + t::allocated_bytes(root + "/more");
  const uint64_t big = t::allocated_bytes(root + "/target/big");
  t::make_symlink(root + "/target", root + "/folder_link");
  t::make_symlink(root + "/one", root + "/file_link");
  t::make_symlink(root + "/nowhere", root + "/dangling");
  t::make_symlink(dir.path(), root + "/target/up");  // a loop, if it were followed

  Reports reports;
  auto tree = scan(root, &reports);
  ASSERT_TRUE(tree);
  EXPECT_EQ(child_names(*tree, 0), std::vector<std::string>{"target"});
  const TreeNode& r = tree->nodes[0];
  EXPECT_EQ(r.own_files, 6u);
  EXPECT_EQ(r.own_bytes, own);
  const TreeNode& target = tree->nodes[t::find_node(*tree, "target")];
  EXPECT_EQ(target.own_files, 2u);
  EXPECT_EQ(target.own_bytes, big);
  EXPECT_EQ(r.total_bytes, own + big);
  EXPECT_EQ(r.total_files, 8u);

  auto last = reports.all().back();
  EXPECT_EQ(last.files, 8u);
  EXPECT_EQ(last.dirs, 2u);
  EXPECT_EQ(last.bytes, own + big);
}

TEST(RunScan, ChildrenKeepListingOrderWhateverOrderWorkersFinish) {
  t::TempDir dir;
  const std::string root = dir / "r";
  // Uneven subtrees so that workers finish out of order.
  for (int i = 0; i < 60; ++i) {
    const std::string sub = root + "/d" + std::to_string((i * 37) % 60);
    t::make_dirs(sub);
    for (int j = 0; j < (i % 7) * 3; ++j) t::write_file(sub + "/n" + std::to_string(j) + "/f", 4096);
  }
  auto tree = scan(root);
  ASSERT_TRUE(tree);
  EXPECT_EQ(child_names(*tree, 0), listed_folders(root));
  for (NodeId c : tree->children(0)) {
    const std::string path = node_path(*tree, c);
    EXPECT_EQ(child_names(*tree, c), listed_folders(path)) << path;
  }
  NodeId expected = 1 + 60;
  for (int i = 0; i < 60; ++i) expected += static_cast<NodeId>((i % 7) * 3);
  EXPECT_EQ(tree->size(), expected);
}

TEST(RunScan, EveryFolderKeepsItsIdentity) {
  // What a deletion later compares with: the folder the walk found under each name.
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/a/b/f", 1);
  t::make_dirs(root + "/c");
  auto tree = scan(root);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->size(), 4u);
  for (NodeId id = 0; id < tree->size(); ++id) {
    auto meta = platform::metadata(node_path(*tree, id), /*follow_links=*/false);
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(tree->identity(id), (FileIdentity{meta->device, meta->inode})) << node_path(*tree, id);
  }
  // A tree made by hand was never walked: none of its folders is known.
  const ScanTree by_hand = t::make_tree(t::folder("", 0));
  EXPECT_EQ(by_hand.identity(0), std::nullopt);
}

// The tree a scan replaces is handed over once the walk has ended, and the new tree is built
// in its arrays where they fit (not in ones far larger than it needs); the new tree is the
// same either way.
TEST(RunScan, BuildsInTheArraysOfTheTreeItReplacesWhereTheyFit) {
  t::TempDir dir;
  auto make = [&](const std::string& root, int folders) {
    for (int i = 0; i < folders; ++i) t::write_file(root + "/folder-" + std::to_string(i) + "/f", 1);
    return root;
  };
  const std::string root = make(dir / "r", 40);
  const ScanTree plain = scan(root).value();
  struct Case {
    const char* name;
    std::string replaced_root;
    bool reused;
  };
  const Case cases[] = {
      {"the same folder", root, true},
      {"a folder of more than twice as many names", make(dir / "large", 100), false},
      {"a folder of fewer names", make(dir / "small", 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanTree replaced = scan(c.replaced_root).value();
    // Arrays with room to spare, as no tree built for the new one has them.
    replaced.nodes.reserve(replaced.nodes.size() * 3 / 2);
    replaced.names.reserve(replaced.names.size() * 3 / 2);
    const void* replaced_nodes = replaced.nodes.data();
    const void* replaced_names = replaced.names.data();
    const size_t replaced_node_room = replaced.nodes.capacity();
    const size_t replaced_name_room = replaced.names.capacity();
    ScanControl control;
    int calls = 0;
    uint64_t dirs_when_called = 0;
    auto tree = run_scan(root, control, 60s, {}, [&]() -> std::optional<ScanTree> {
      ++calls;
      dirs_when_called = control.dirs.load();
      return std::move(replaced);
    });
    ASSERT_TRUE(tree);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dirs_when_called, 41u);  // called once the walk has ended: every folder counted
    if (c.reused) {
      EXPECT_EQ(tree->nodes.data(), replaced_nodes);
      EXPECT_EQ(tree->nodes.capacity(), replaced_node_room);
      EXPECT_EQ(tree->names.data(), replaced_names);
      EXPECT_EQ(tree->names.capacity(), replaced_name_room);
    } else {  // arrays of its own, just as large as a scan without a replaced tree makes them
      EXPECT_EQ(tree->nodes.capacity(), plain.nodes.capacity());
      EXPECT_EQ(tree->names.capacity(), plain.names.capacity());
    }
    ASSERT_EQ(tree->size(), plain.size());
    EXPECT_EQ(tree->names, plain.names);
    for (NodeId id = 0; id < tree->size(); ++id) {
      EXPECT_EQ(tree->name(id), plain.name(id));
      EXPECT_EQ(tree->nodes[id].parent, plain.nodes[id].parent);
      EXPECT_EQ(tree->nodes[id].total_bytes, plain.nodes[id].total_bytes);
      EXPECT_EQ(tree->nodes[id].total_files, plain.nodes[id].total_files);
    }
  }
  // Not called when there is no walk.
  ScanControl control;
  int calls = 0;
  EXPECT_FALSE(run_scan(dir / "missing", control, 60s, {}, [&]() -> std::optional<ScanTree> {
    ++calls;
    return std::nullopt;
  }));
  EXPECT_EQ(calls, 0);
}

TEST(RunScan, NamesAreKeptAsBytes) {
  t::TempDir dir;
  const std::string odd = "caf\xE9";  // Latin-1, not UTF-8
  t::write_file(dir / ("r/" + odd + "/f"), 1);
  auto tree = scan(dir / "r");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->size(), 2u);
  EXPECT_EQ(tree->name(1), odd);
  EXPECT_EQ(node_path(*tree, 1), platform::canonicalize(dir / "r").value() + "/" + odd);
}

TEST(RunScan, UnreadableFoldersBecomeIssues) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/own", 100);
  const uint64_t own = t::allocated_bytes(root + "/own");
  t::write_file(root + "/locked/inside", 100);
  t::write_file(root + "/locked/sub/deeper", 100);
  t::write_file(root + "/sealed/f", 1);
  ::chmod((root + "/locked").c_str(), 0);
  ::chmod((root + "/sealed").c_str(), 0311);  // may be entered but not listed
  t::hand_to_unprivileged(dir.path());

  const int rc = t::run_unprivileged([&] {
    auto tree = scan(root);
    if (!tree) return 1;
    const NodeId locked = t::find_node(*tree, "locked");
    if (locked == kNoNode) return 2;
    const TreeNode& n = tree->nodes[locked];
    if (n.scan_issue() != ScanIssue::permissionDenied || n.own_bytes != 0 || n.child_count != 0) return 3;
    if (tree->nodes[0].own_bytes != own || tree->nodes[0].own_files != 1) return 4;
    // A root that may be opened for search but not listed still gives a tree.
    auto sealed = scan(root + "/sealed");
    if (!sealed || sealed->size() != 1) return 5;
    if (sealed->nodes[0].scan_issue() != ScanIssue::permissionDenied || sealed->nodes[0].own_files != 0) return 6;
    // So does a root that cannot be opened at all: its issue tells the page it was not read.
    auto unread = scan(root + "/locked");
    if (!unread || unread->size() != 1 || unread->nodes[0].scan_issue() != ScanIssue::permissionDenied) return 7;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(RunScan, OtherDevicesAreNotEntered) {
  // /dev holds submounts (devpts, shm) on every ordinary Linux system.
  auto dev = platform::metadata("/dev", true);
  std::string mounted;
  for (const char* name : {"pts", "shm"}) {
    auto m = platform::metadata(std::string("/dev/") + name, false);
    if (dev && m && m->kind == platform::EntryKind::folder && m->device != dev->device) mounted = name;
  }
  if (mounted.empty()) GTEST_SKIP() << "no submount under /dev on this system";
  auto tree = scan("/dev");
  ASSERT_TRUE(tree);
  const NodeId id = t::find_node(*tree, mounted);
  ASSERT_NE(id, kNoNode);
  EXPECT_EQ(tree->nodes[id].scan_issue(), ScanIssue::otherVolume);
  EXPECT_EQ(tree->nodes[id].child_count, 0u);
  EXPECT_EQ(tree->nodes[id].own_files, 0u);
}

TEST(RunScan, CancelBeforeTheRoot) {
  t::TempDir dir;
  t::write_file(dir / "r/a/f", 10);
  ScanControl control;
  control.cancelled = true;
  Reports reports;
  auto tree = run_scan(dir / "r", control, 60s, reports.callback());
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->cancelled);
  ASSERT_EQ(tree->size(), 1u);
  EXPECT_EQ(tree->nodes[0].own_files, 0u);
  EXPECT_EQ(tree->nodes[0].scan_issue(), ScanIssue::notListed);
  auto all = reports.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].dirs, 0u);
}

TEST(RunScan, CancelMidwayLeavesLaterFoldersEmptyAndStillReports) {
  t::TempDir dir;
  const std::string root = dir / "r";
  // Every folder holds one file, so a folder entered after the cancel is recognisable.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) t::write_file(root + "/a" + std::to_string(i) + "/b" + std::to_string(j) + "/f", 1);
  for (int i = 0; i < 40; ++i) t::write_file(root + "/a" + std::to_string(i) + "/f", 1);
  t::write_file(root + "/f", 1);

  ScanControl control;
  std::vector<ScanProgress> reports;
  // A zero interval makes the ticker report continuously; it cancels once the walk is under way.
  auto tree = run_scan(root, control, 0ms, [&](const ScanProgress& p) {
    reports.push_back(p);
    if (p.dirs >= 50) control.cancelled = true;
  });
  ASSERT_TRUE(tree);
  ASSERT_TRUE(tree->cancelled);
  ASSERT_GE(reports.size(), 2u);  // at least the cancelling report and the final one
  uint64_t entered = 0, empty = 0;
  for (NodeId id = 0; id < tree->size(); ++id) {
    const TreeNode& n = tree->nodes[id];
    if (n.own_files == 1 && !n.scan_issue()) ++entered;
    else if (n.own_files == 0 && n.child_count == 0 && n.scan_issue() == ScanIssue::notListed) ++empty;
    else ADD_FAILURE() << "folder " << id << " is neither listed nor empty and marked not listed";
  }
  EXPECT_GE(entered, 50u);
  // How many folders stay empty depends on when the workers see the flag, which a busy machine
  // decides (all of them may be listed first); whatever the timing, the tree and the last report agree.
  EXPECT_EQ(entered + empty, tree->size());
  EXPECT_EQ(reports.back().dirs, entered);
  EXPECT_EQ(reports.back().files, entered);
  EXPECT_EQ(tree->nodes[0].total_files, entered);
}

// Stopped while the scanned folder is being entered: it is listed whole, and every folder below
// it is entered after the stop, so what is inside them was never shown, which each says.
TEST(RunScan, AStopHeldAtTheFirstFolderLeavesEveryFolderBelowNotListed) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/own", 1);
  t::write_file(root + "/a/f", 1);
  t::write_file(root + "/a/.git/HEAD", 1);
  t::write_file(root + "/b/f", 1);

  auto tree = t::scan_stopped_after_root(root);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->cancelled);
  EXPECT_FALSE(tree->nodes[0].scan_issue());
  EXPECT_EQ(tree->nodes[0].own_files, 1u);
  ASSERT_EQ(tree->size(), 3u);  // the root and its two subfolders, not the .git inside a
  for (const char* name : {"a", "b"}) {
    const TreeNode& n = tree->nodes[t::find_node(*tree, name)];
    EXPECT_EQ(n.scan_issue(), ScanIssue::notListed) << name;
    EXPECT_EQ(n.own_files, 0u) << name;
  }
  // A stopped scan says so once; its folders not listed are not counted as unreadable.
  const ScanSummary summary = tree_summary(*tree, RuleReasons{});
  EXPECT_TRUE(summary.cancelled);
  EXPECT_EQ(summary.unreadableDirs, 0u);
}

TEST(RunScan, NoReportAfterTheFinalOne) {
  t::TempDir dir;
  for (int i = 0; i < 300; ++i) t::write_file(dir / ("r/d" + std::to_string(i) + "/f"), 5000);
  const uint64_t per_file = t::allocated_bytes(dir / "r/d0/f");  // all alike
  Reports reports;
  auto tree = scan(dir / "r", &reports, 1ms);
  ASSERT_TRUE(tree);
  // Until the thread that reported during the walk has ended (it can then report no more), or
  // a report comes late.
  reports.wait_until_reporters_end();
  EXPECT_FALSE(reports.late());
  auto all = reports.all();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().files, 300u);
  EXPECT_EQ(all.back().dirs, 301u);
  EXPECT_EQ(all.back().bytes, 300u * per_file);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].files, all[i].files);
}

TEST(RunScan, ReportsNameFoldersOfTheTree) {
  t::TempDir dir;
  const std::string root = dir / "r";
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) t::write_file(root + "/a" + std::to_string(i) + "/b" + std::to_string(j) + "/c/f", 1);

  ScanControl control;
  std::vector<std::string> currents;
  // A zero interval makes the ticker report continuously while the workers walk.
  auto tree = run_scan(root, control, 0ms, [&](const ScanProgress& p) { currents.push_back(p.current); });
  ASSERT_TRUE(tree);
  std::set<std::string> folders;
  for (NodeId id = 0; id < tree->size(); ++id) folders.insert(node_path(*tree, id));
  ASSERT_FALSE(currents.empty());
  // Reports that come before the root is entered have no path yet.
  for (const std::string& current : currents) EXPECT_TRUE(current.empty() || folders.contains(current)) << current;
  EXPECT_TRUE(folders.contains(currents.back()));
}

TEST(ProgressTicker, ReportsAtMostOncePerIntervalUntilStopped) {
  ScanControl control;
  control.files = 7;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> times;
  const auto started = std::chrono::steady_clock::now();
  {
    ProgressTicker ticker(control, 25ms, [&](const ScanProgress& p) {
      EXPECT_EQ(p.files, 7u);
      std::lock_guard lock(mutex);
      times.push_back(std::chrono::steady_clock::now());
    });
    // However slow the machine, reports keep coming until stopped.
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (times.size() >= 4) break;
      }
      std::this_thread::sleep_for(5ms);
    }
    ticker.stop();
  }
  std::lock_guard lock(mutex);
  // A busy machine only makes the gaps longer: never two reports within one interval.
  auto previous = started;
  for (const auto& t : times) {
    EXPECT_GE(t - previous, 25ms);
    previous = t;
  }
}

TEST(RunScan, ChainDeeperThanPathMax) {
  // 3000 levels of 20-byte names: about 63,000 bytes of path, far beyond PATH_MAX.
  constexpr int kDepth = 3000;
  const std::string name = "level-of-a-deep-tree";
  t::TempDir dir;
  t::make_dirs(dir / "r");
  t::FolderChain chain(dir / "r", kDepth, name);
  ASSERT_NO_THROW(chain.write_bottom("bottom", 1));
  // The bottom file's path is too long to read its allocation by; a file of the same size
  // beside the chain has the same.
  t::write_file(dir / "one-byte", 1);
  const uint64_t one_byte = t::allocated_bytes(dir / "one-byte");

  auto tree = scan(dir / "r");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->size(), NodeId{kDepth} + 1);
  EXPECT_EQ(tree->nodes[0].total_bytes, one_byte);
  EXPECT_EQ(tree->nodes[kDepth].own_files, 1u);
  EXPECT_FALSE(tree->nodes[kDepth].scan_issue());
  EXPECT_EQ(node_path(*tree, kDepth).size(), tree->root.size() + kDepth * (name.size() + 1));

  EXPECT_TRUE(chain.take_down());
}

TEST(RunScan, SizesAreWhatTheFileSystemAllocated) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/one", 1);
  t::write_file(root + "/more", 4097);
  t::write_sparse(root + "/disk.img", uint64_t{64} << 20);
  const uint64_t sparse = t::allocated_bytes(root + "/disk.img");
  ASSERT_LT(sparse, uint64_t{1} << 20) << "this file system does not keep the file sparse";

  auto tree = scan(root);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->nodes[0].own_files, 3u);
  EXPECT_EQ(tree->nodes[0].own_bytes, t::allocated_bytes(root + "/one") + t::allocated_bytes(root + "/more") + sparse);
  EXPECT_LT(tree->nodes[0].own_bytes, uint64_t{2} << 20);
}

TEST(RunScan, AHardLinkedFileCountsOnceAtItsFirstNameBreadthFirst) {
  t::TempDir dir;
  const std::string root = dir / "r";
  // One file with names at three depths: the shallowest name carries the bytes, whatever
  // the order in which workers reach the folders.
  t::write_file(root + "/a/b/deep", 10000);
  ASSERT_EQ(::link((root + "/a/b/deep").c_str(), (root + "/a/mid").c_str()), 0);
  ASSERT_EQ(::link((root + "/a/b/deep").c_str(), (root + "/top").c_str()), 0);
  // One file with names in two sibling folders: the folder listed first carries it.
  t::write_file(root + "/x/one", 5000);
  t::make_dirs(root + "/y");
  ASSERT_EQ(::link((root + "/x/one").c_str(), (root + "/y/two").c_str()), 0);
  // Two names in one folder: counted once there.
  t::write_file(root + "/same/n1", 1);
  ASSERT_EQ(::link((root + "/same/n1").c_str(), (root + "/same/n2").c_str()), 0);
  const uint64_t big = t::allocated_bytes(root + "/top"), mid = t::allocated_bytes(root + "/x/one"),
                 small = t::allocated_bytes(root + "/same/n1");

  const std::vector<std::string> top_folders = listed_folders(root);
  const bool x_first = std::find(top_folders.begin(), top_folders.end(), "x") <
                       std::find(top_folders.begin(), top_folders.end(), "y");
  for (int round = 0; round < 3; ++round) {
    Reports reports;
    auto tree = scan(root, &reports);
    ASSERT_TRUE(tree);
    const NodeId a = t::find_node(*tree, "a"), b = t::find_node(*tree, "a/b"), x = t::find_node(*tree, "x");
    const NodeId y = t::find_node(*tree, "y"), same = t::find_node(*tree, "same");
    ASSERT_NE(b, kNoNode);
    EXPECT_EQ(tree->nodes[0].own_bytes, big);
    EXPECT_EQ(tree->nodes[a].own_bytes, 0u);
    EXPECT_EQ(tree->nodes[b].own_bytes, 0u);
    EXPECT_EQ(tree->nodes[x].own_bytes, x_first ? mid : 0u);
    EXPECT_EQ(tree->nodes[y].own_bytes, x_first ? 0u : mid);
    EXPECT_EQ(tree->nodes[same].own_bytes, small);
    // Every name is still a file.
    EXPECT_EQ(tree->nodes[0].own_files, 1u);
    EXPECT_EQ(tree->nodes[a].own_files, 1u);
    EXPECT_EQ(tree->nodes[b].own_files, 1u);
    EXPECT_EQ(tree->nodes[same].own_files, 2u);
    EXPECT_EQ(tree->nodes[0].total_files, 7u);
    EXPECT_EQ(tree->nodes[0].total_bytes, big + mid + small);
    EXPECT_EQ(tree->nodes[a].total_bytes, 0u);
    // The final report gives the same total as the tree.
    EXPECT_EQ(reports.all().back().bytes, big + mid + small);
  }
}

TEST(RunScan, AFolderThatCanBeListedButNotEnteredIsDenied) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/own", 100);
  t::write_file(root + "/listonly/inside", 100);
  t::write_file(root + "/listonly/sub/deeper", 100);
  ::chmod((root + "/listonly").c_str(), 0444);  // read without search: names only
  t::hand_to_unprivileged(dir.path());

  const int rc = t::run_unprivileged([&] {
    auto tree = scan(root);
    if (!tree) return 1;
    const NodeId id = t::find_node(*tree, "listonly");
    if (id == kNoNode) return 2;
    const TreeNode& n = tree->nodes[id];
    if (n.scan_issue() != ScanIssue::permissionDenied) return 3;
    if (n.own_bytes != 0 || n.own_files != 0 || n.child_count != 0) return 4;
    if (tree->nodes[0].own_files != 1 || tree->nodes[0].scan_issue()) return 5;
    if (tree_summary(*tree, RuleReasons{}).unreadableDirs != 1) return 6;
    return 0;
  });
  ::chmod((root + "/listonly").c_str(), 0755);
  EXPECT_EQ(rc, 0);
}

TEST(RunScan, ABindMountIsNotEntered) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/photos/x.jpg", 5000);
  t::make_dirs(root + "/view");
  const std::string answer = t::run_with_private_mounts([&] {
    if (!t::bind_mount(root + "/photos", root + "/view")) return std::string(t::kCannotMount);
    auto tree = scan(root);
    if (!tree) return tree.error().text();
    t::Failures failures;
    const NodeId view = t::find_node(*tree, "view"), photos = t::find_node(*tree, "photos");
    if (view == kNoNode || photos == kNoNode) return std::string("folders missing");
    failures.check(tree->nodes[view].scan_issue() == ScanIssue::otherVolume, "view is not another volume");
    failures.check(tree->nodes[view].own_files == 0 && tree->nodes[view].child_count == 0, "view was entered");
    failures.check(tree->nodes[photos].own_files == 1 && tree->nodes[0].total_files == 1, "files counted twice");
    return failures.text();
  });
  if (answer == t::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}

TEST(RunScan, AMountedFileCountsAsALinkInTheScanAndTheFileList) {
  t::TempDir dir;
  const std::string root = dir / "r";
  t::write_file(root + "/a/src", 30000);
  t::write_file(root + "/b/same_device", 0);  // src is mounted over it
  t::write_file(root + "/b/other_device", 0);  // a tmpfs file is mounted over it
  t::write_file(root + "/b/plain", 100);
  t::make_dirs(dir / "tmpfs");
  const uint64_t src = t::allocated_bytes(root + "/a/src"), plain = t::allocated_bytes(root + "/b/plain");
  const std::string answer = t::run_with_private_mounts([&] {
    if (!t::bind_mount(root + "/a/src", root + "/b/same_device") || !t::mount_tmpfs(dir / "tmpfs"))
      return std::string(t::kCannotMount);
    t::write_file(dir / "tmpfs/big", 4 << 20);
    if (!t::bind_mount(dir / "tmpfs/big", root + "/b/other_device")) return std::string(t::kCannotMount);
    auto tree = scan(root);
    if (!tree) return tree.error().text();
    t::Failures failures;
    const NodeId b = t::find_node(*tree, "b");
    if (b == kNoNode) return std::string("b missing");
    failures.check(tree->nodes[b].own_files == 3, "b does not count three files");
    failures.check(tree->nodes[b].own_bytes == plain, "b counts a mounted file's bytes");
    failures.check(tree->nodes[0].total_bytes == src + plain, "the total counts a mounted file");
    auto files = list_folder_files(root + "/b");
    if (!files) return files.error().text();
    for (const FileEntry& f : *files) {
      const bool mounted = f.name != "plain";
      failures.check(f.bytes == (mounted ? 0 : plain), f.name + " lists the wrong bytes");
      failures.check(f.link_or_mount == mounted, f.name + " link_or_mount wrong");
    }
    return failures.text();
  });
  if (answer == t::kCannotMount) GTEST_SKIP() << answer;
  EXPECT_EQ(answer, "");
}
