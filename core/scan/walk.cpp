#include "core/scan/walk.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/path_key.h"
#include "core/platform/fs.h"
#include "core/platform/process.h"
#include "core/platform/thread.h"
#include "core/scan/arena_build.h"
#include "core/scan/list_folder.h"
#include "core/scan/progress_ticker.h"
#include "core/scan/thread_ramp.h"
#include "core/scan/walk_folder.h"
#include "core/scan/work_queue.h"
#include "core/text.h"

namespace halvex {

namespace {

using platform::EntryKind;
using platform::Fd;
using platform::OsError;

// A thread adds its counts to the shared counters once per this many folders (and before
// it sleeps or ends): the counters' cache line is then not passed between processors at
// every folder.
constexpr uint32_t kPublishEvery = 16;

// A listed folder whose subfolders are still to be opened relative to it; freed (and its
// descriptor closed) by the last of them to open.
struct OpenFolder {
  Fd fd;
  uint64_t device;
  std::atomic<uint32_t> unopened;
};

// One folder to walk: its record (a slot in its parent's children) and the folder it is
// opened from (none for the root).
struct Task {
  WalkFolder* folder;
  OpenFolder* parent;
};

// What one thread of the walk keeps: its stack of folders, the store of the records it
// makes, scratch lists reused from folder to folder, the counts not yet added to the
// shared counters, and the size of the tree that its records will make. Written at every
// folder, so on cache lines of its own.
struct alignas(64) Worker {
  explicit Worker(BlockSource& blocks) : store(blocks) {}

  std::vector<Task> stack;
  WalkStore store;
  ListScratch scratch;  // also counts the records made and the bytes of their names
  uint64_t dirs = 0;
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint32_t unpublished = 0;  // folders since the counts were last added
  // When the folder this thread is in was entered (steady clock, ns); 0 between folders.
  std::atomic<int64_t> entered{0};
};

// Adds a thread's counts to the shared counters.
void publish(ScanControl& control, Worker& worker) {
  if (worker.dirs) control.dirs.fetch_add(worker.dirs, std::memory_order_relaxed);
  if (worker.files) control.files.fetch_add(worker.files, std::memory_order_relaxed);
  if (worker.bytes) control.bytes.fetch_add(worker.bytes, std::memory_order_relaxed);
  worker.dirs = worker.files = worker.bytes = 0;
  worker.unpublished = 0;
}

void release(OpenFolder* folder) {
  if (folder && folder->unopened.fetch_sub(1, std::memory_order_acq_rel) == 1) delete folder;
}

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The walk's threads, sharing their folders through a WorkQueue, and the calling thread,
// which adds threads as the ramp tells while it waits for them. Folders never wait for their
// subfolders, so the depth of the tree never bears on any stack.
class Walk {
 public:
  Walk(ScanControl& control, std::string root, FileIdentity root_identity)
      : control_(control), root_path_(std::move(root)), root_device_(root_identity.device) {
    root_.inode = root_identity.inode;
  }

  // The result, valid while the walk lives.
  const WalkFolder& root() const { return root_; }
  // The tree the result makes: its folders (the root included) and their names' bytes.
  ArenaSize size() const {
    ArenaSize out{1, 0};
    for (const auto& w : workers_) {
      out.nodes += w->scratch.records;
      out.name_bytes += w->scratch.name_bytes;
    }
    return out;
  }

  // Walks the whole tree with one thread per usable processor, and with more while the
  // walk is waiting for the disk; returns when every folder is done and every thread ended.
  void run() {
    const unsigned processors = platform::usable_processors();
    for (unsigned i = 0; i < processors; ++i) add_thread();
    if (threads_.empty()) {  // no thread could be started: walk on this one
      queue_.join();         // nothing has run, so the work is not done
      work(*workers_.emplace_back(std::make_unique<Worker>(blocks_)));
      return;
    }
    long read = platform::blocks_read();
    while (!queue_.wait_done(kRampLook)) {
      const long now = platform::blocks_read();
      const unsigned add = threads_to_add({.blocks_read = now - read,
                                           .stuck = any_stuck(),
                                           .threads = static_cast<unsigned>(threads_.size()),
                                           .cancelled = control_.cancelled.load(std::memory_order_relaxed)});
      read = now;
      for (unsigned i = 0; i < add; ++i) add_thread();
    }
    for (std::thread& t : threads_) t.join();
  }

 private:
  void add_thread() {
    if (!queue_.join()) return;
    Worker* worker = workers_.emplace_back(std::make_unique<Worker>(blocks_)).get();
    try {
      threads_.emplace_back([this, worker] { work(*worker); });
    } catch (const std::system_error&) {
      queue_.leave();  // not started: the walk goes on with the threads it has
    }
  }

  void work(Worker& worker) {
    std::vector<Task>& mine = worker.stack;
    for (;;) {
      if (mine.empty()) {
        publish(control_, worker);  // before it may sleep: the counts are complete while it is idle
        if (!queue_.take(mine)) return;
      }
      const Task task = mine.back();
      mine.pop_back();
      worker.entered.store(steady_ns(), std::memory_order_relaxed);
      scan_folder(task, worker);
      worker.entered.store(0, std::memory_order_relaxed);
      if (++worker.unpublished == kPublishEvery) publish(control_, worker);
      if (mine.size() > 1 && queue_.wanted()) queue_.share(mine);
    }
  }

  // Whether a thread has been in its current folder for kRampStuck or more.
  bool any_stuck() const {
    const int64_t since = steady_ns() - std::chrono::nanoseconds(kRampStuck).count();
    return std::any_of(workers_.begin(), workers_.end(), [since](const auto& w) {
      const int64_t entered = w->entered.load(std::memory_order_relaxed);
      return entered != 0 && entered <= since;
    });
  }

  // Lists one folder into its record and queues its subfolders on the worker's stack.
  void scan_folder(const Task& task, Worker& worker) {
    WalkFolder* folder = task.folder;
    OpenFolder* parent = task.parent;
    // The one place the walk reads the flag: a folder entered after a cancel stays empty, and
    // says so, since what is inside it was never shown.
    if (control_.cancelled.load(std::memory_order_relaxed)) {
      folder->issue = static_cast<uint8_t>(ScanIssue::notListed);
      release(parent);
      return;
    }
    ++worker.dirs;
    if (control_.want_current.load(std::memory_order_relaxed)) set_current(*folder);
    Result<Fd, OsError> opened = parent ? platform::open_dir_at(parent->fd, folder->name) : platform::open_dir(root_path_);
    const uint64_t device = parent ? parent->device : root_device_;
    release(parent);
    if (!opened) {
      folder->issue = static_cast<uint8_t>(scan_issue_of(opened.error()));
      return;
    }
    Fd dir = std::move(opened.value());

    const uint32_t to_enter = list_folder(dir, device, *folder, worker.store, worker.scratch);
    worker.files += folder->files;
    worker.bytes += folder->bytes;
    if (to_enter == 0) return;

    auto* self = new OpenFolder{std::move(dir), device, {to_enter}};
    // Pushed last to first, so that this thread goes on with the first subfolder.
    for (uint32_t i = folder->child_count; i-- > 0;)
      if (folder->children[i].issue == kNone8) worker.stack.push_back({&folder->children[i], self});
  }

  // Gives the report its path: the first folder entered after a report was taken. Only the
  // one thread that takes the request waits for the lock (the others go on), and only while a
  // report copies the path: the path is made before the lock is taken, and the report turns
  // its copy into text after it let go. The folder is listed once its path is given.
  void set_current(const WalkFolder& folder) {
    if (!control_.want_current.exchange(false, std::memory_order_relaxed)) return;
    std::string path = walk_folder_path(root_path_, folder);
    std::lock_guard lock(control_.current_mutex);
    control_.current.swap(path);
  }

  ScanControl& control_;
  const std::string root_path_;
  const uint64_t root_device_;
  BlockSource blocks_;  // before the workers: their stores take from it
  WalkFolder root_;
  WorkQueue<Task> queue_{{&root_, nullptr}};
  // Touched by the calling thread only; each thread is given its own worker.
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
};

// Gives `tree` the arrays of `replaced` that hold a tree of `size` without keeping more than
// twice what it needs.
void reuse_arrays(ScanTree& replaced, ArenaSize size, ScanTree& tree) {
  auto fits = [](size_t capacity, size_t needed) { return capacity >= needed && capacity / 2 <= needed; };
  if (fits(replaced.nodes.capacity(), size.nodes)) {
    tree.nodes = std::move(replaced.nodes);
    tree.nodes.clear();
  }
  if (fits(replaced.names.capacity(), size.name_bytes)) {
    tree.names = std::move(replaced.names);
    tree.names.clear();
  }
}

}  // namespace

std::string ScanError::text() const {
  if (kind == Kind::Io) return fmt::format("folder not found or not readable: {}", error.text());
  return fmt::format("not a folder: {}", lossy_text(path));
}

Result<ScanTree, ScanError> run_scan(const std::string& root, ScanControl& control,
                                     std::chrono::milliseconds interval, const ProgressCallback& on_progress,
                                     const TakeReplaced& take_replaced) {
  const auto started = std::chrono::steady_clock::now();

  auto canonical = canonical_path(root);
  if (!canonical) return err(ScanError::io(canonical.error()));
  auto meta = platform::metadata(*canonical, true);
  if (!meta) return err(ScanError::io(meta.error()));
  if (meta->kind != EntryKind::folder) return err(ScanError::not_a_folder(*canonical));

  std::chrono::steady_clock::time_point walked;
  ScanTree tree;
  tree.root = std::move(canonical.value());
  tree.root_identity = FileIdentity{meta->device, meta->inode};
  {
    // The ticker calls the caller's own callback object, the same one that gets the final report.
    ProgressTicker progress(control, interval, [&on_progress](const ScanProgress& p) {
      if (on_progress) on_progress(p);
    });
    Walk walk(control, tree.root, *tree.root_identity);
    walk.run();
    progress.stop();
    walked = std::chrono::steady_clock::now();
    {
      std::optional<ScanTree> replaced = take_replaced ? take_replaced() : std::nullopt;
      if (replaced) reuse_arrays(*replaced, walk.size(), tree);
    }  // the rest of the replaced tree is freed before the new one is built
    // The walk counted every name of a shared file; the final report gives the tree's total.
    control.bytes.fetch_sub(build_node_arena(walk.root(), walk.size(), tree), std::memory_order_relaxed);
  }
  reaggregate(tree);
  const auto built = std::chrono::steady_clock::now();
  if (on_progress) on_progress(progress_snapshot(control));
  // Read after the final report: a cancel that came while it was being delivered still counts.
  tree.cancelled = control.cancelled.load();

  // The walk time leaves out the building of the tree.
  const auto elapsed = (walked - started) + (std::chrono::steady_clock::now() - built);
  tree.scan_ms = static_cast<uint64_t>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  return tree;
}

}  // namespace halvex
