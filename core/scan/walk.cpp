#include "core/scan/walk.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "core/path_key.h"
#include "core/platform/folder_listing.h"
#include "core/platform/fs.h"
#include "core/scan/progress_ticker.h"
#include "core/scan/scan_node.h"
#include "core/text.h"

namespace halvex {

namespace {

using platform::EntryKind;
using platform::Fd;
using platform::OsError;

constexpr size_t kWorkerStack = 16 * 1024 * 1024;

ScanIssue issue_of(const OsError& e) {
  switch (e.kind()) {
    case platform::ErrorKind::permissionDenied:
      return ScanIssue::permissionDenied;
    case platform::ErrorKind::notFound:
      return ScanIssue::notFound;
    default:
      return ScanIssue::other;
  }
}

// A listed folder whose subfolders are still to be opened. Each subfolder's task holds a
// reference until it has opened its own descriptor, so the folder is closed as soon as
// the last of them is open.
struct OpenParent {
  Fd fd;
  std::string path;
};

struct WalkContext {
  ScanControl& control;
  oneapi::tbb::task_group& tasks;
};

// One folder to walk: its record (a slot in its parent's children, which is never resized
// once tasks run) and where to open it from.
struct FolderTask {
  WalkContext* ctx;
  ScanNode* node;
  uint64_t device;                              // the folder's own device
  mutable std::shared_ptr<OpenParent> parent;   // none for the root
  std::string root_path;                        // for the root only

  void operator()() const;
};

void set_current(ScanControl& control, const std::string& path) {
  std::unique_lock lock(control.current_mutex, std::try_to_lock);
  if (lock.owns_lock()) control.current = path;
}

void FolderTask::operator()() const {
  ScanControl& control = ctx->control;
  // The one place the walk reads the flag: a folder entered after a cancel stays empty.
  if (control.cancelled.load(std::memory_order_relaxed)) return;
  control.dirs.fetch_add(1, std::memory_order_relaxed);

  std::string path = parent ? platform::join_path(parent->path, node->name) : root_path;
  set_current(control, path);

  Result<Fd, OsError> opened = parent ? platform::open_dir_at(parent->fd, node->name) : platform::open_dir(path);
  parent.reset();
  if (!opened) {
    node->issue = issue_of(opened.error());
    return;
  }
  Fd dir = std::move(opened.value());

  uint64_t files = 0;
  uint64_t bytes = 0;
  size_t to_enter = 0;
  {
    platform::FolderListing listing(dir);
    platform::ListedEntry entry;
    while (listing.next(entry)) {
      if (entry.error) continue;
      switch (entry.kind) {
        case EntryKind::link:  // never followed: one file of 0 bytes
          ++files;
          break;
        case EntryKind::folder: {
          ScanNode& child = node->children.emplace_back(std::string(entry.name));
          if (entry.device != device)
            child.issue = ScanIssue::otherVolume;
          else
            ++to_enter;
          break;
        }
        case EntryKind::file:
          ++files;
          bytes += entry.allocated;
          break;
      }
    }
    if (listing.error()) node->issue = issue_of(*listing.error());
  }
  node->files = files;
  node->bytes = bytes;
  control.files.fetch_add(files, std::memory_order_relaxed);
  control.bytes.fetch_add(bytes, std::memory_order_relaxed);
  if (to_enter == 0) return;

  // Subfolders become tasks of their own: no task waits for another, so the depth of the
  // folder tree never bears on the stack.
  auto shared = std::make_shared<OpenParent>(OpenParent{std::move(dir), std::move(path)});
  for (ScanNode& child : node->children) {
    if (child.issue) continue;
    ctx->tasks.run(FolderTask{ctx, &child, device, shared, {}});
  }
}

int worker_count() {
  return std::clamp(oneapi::tbb::info::default_concurrency(), 1, 65535);
}

}  // namespace

std::string ScanError::text() const {
  if (kind == Kind::Io) return fmt::format("folder not found or not readable: {}", error.text());
  return fmt::format("not a folder: {}", lossy_text(path));
}

ScanProgress progress_snapshot(ScanControl& control) {
  ScanProgress p;
  p.files = control.files.load(std::memory_order_relaxed);
  p.dirs = control.dirs.load(std::memory_order_relaxed);
  p.bytes = control.bytes.load(std::memory_order_relaxed);
  std::lock_guard lock(control.current_mutex);
  p.current = lossy_text(control.current);
  return p;
}

Result<ScanTree, ScanError> run_scan(const std::string& root, ScanControl& control,
                                     std::chrono::milliseconds interval, const ProgressCallback& on_progress) {
  const auto started = std::chrono::steady_clock::now();

  auto canonical = canonical_path(root);
  if (!canonical) return err(ScanError::io(canonical.error()));
  auto meta = platform::metadata(*canonical, true);
  if (!meta) return err(ScanError::io(meta.error()));
  if (meta->kind != EntryKind::folder) return err(ScanError::not_a_folder(*canonical));

  ScanNode root_node;
  {
    oneapi::tbb::global_control stack_size(oneapi::tbb::global_control::thread_stack_size, kWorkerStack);
    oneapi::tbb::task_arena pool(worker_count());
    // The ticker calls the caller's own callback object, the same one that gets the final report.
    ProgressTicker progress(control, interval, [&on_progress](const ScanProgress& p) {
      if (on_progress) on_progress(p);
    });

    oneapi::tbb::task_group tasks;
    WalkContext ctx{control, tasks};
    pool.execute([&] {
      tasks.run(FolderTask{&ctx, &root_node, meta->device, nullptr, *canonical});
      tasks.wait();
    });
    progress.stop();
  }
  if (on_progress) on_progress(progress_snapshot(control));

  const auto elapsed = std::chrono::steady_clock::now() - started;
  ScanTree tree;
  tree.root = std::move(canonical.value());
  tree.scan_ms = static_cast<uint64_t>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  tree.cancelled = control.cancelled.load();
  build_node_arena(std::move(root_node), tree);
  reaggregate(tree);
  return tree;
}

}  // namespace halvex
