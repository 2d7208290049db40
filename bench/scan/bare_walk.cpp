// The benchmark's floor: the strongest plain walk we know how to write, that sums sizes and
// builds nothing. Each thread keeps its own stack of folders and hands the older half of it
// to a shared list only while another thread is idle; idle threads sleep on a condition
// variable. Folders are opened relative to their parent's descriptor, listed with
// getdents64 and each entry is read with one fstatat(AT_SYMLINK_NOFOLLOW).
// Sizes are allocated bytes; a file with several names counts once; folders of another
// device are counted but not entered (as the program's walk does).
//   bare_walk <dir> [threads]      (threads: default 8)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A listed folder whose subfolders are still to be opened: its descriptor and the names of
// its subfolders, freed when the last of them has been opened.
struct Parent {
  int fd;
  dev_t dev;
  std::atomic<uint32_t> refs;
  std::string names;  // NUL-separated subfolder names
};

struct Task {
  Parent* parent;  // null for the root
  const char* name;
};

struct Sums {
  uint64_t files = 0, dirs = 0, bytes = 0;
  char pad[40];  // one cache line per thread
};

class Walk {
 public:
  explicit Walk(int threads) : threads_(threads) {}

  void run(const char* root) {
    int fd = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(root);
      std::exit(1);
    }
    struct stat st;
    ::fstat(fd, &st);
    auto* top = new Parent{fd, st.st_dev, {1}, std::string(".") + '\0'};
    shared_.push_back({top, top->names.data()});
    sums_.resize(threads_);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads_; ++i) pool.emplace_back([this, i] { worker(sums_[i]); });
    for (auto& t : pool) t.join();
  }

  Sums total() const {
    Sums s;
    for (const Sums& t : sums_) {
      s.files += t.files;
      s.dirs += t.dirs;
      s.bytes += t.bytes;
    }
    s.bytes -= repeated_bytes_;
    return s;
  }

 private:
  void release(Parent* p) {
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      ::close(p->fd);
      delete p;
    }
  }

  // Takes work from the shared list, sleeping while there is none; false when all is done.
  bool take(std::vector<Task>& mine) {
    std::unique_lock lock(mutex_);
    if (shared_.empty()) {
      ++idle_;
      idle_hint_.store(idle_, std::memory_order_relaxed);
      if (idle_ == threads_) {
        done_ = true;
        wake_.notify_all();
        return false;
      }
      wake_.wait(lock, [&] { return done_ || !shared_.empty(); });
      if (done_) return false;
      --idle_;
      idle_hint_.store(idle_, std::memory_order_relaxed);
    }
    mine.push_back(shared_.back());
    shared_.pop_back();
    return true;
  }

  // Hands the older (shallower) half of this thread's stack to idle threads.
  void share(std::vector<Task>& mine) {
    const size_t half = mine.size() / 2;
    {
      std::lock_guard lock(mutex_);
      shared_.insert(shared_.end(), mine.begin(), mine.begin() + static_cast<long>(half));
    }
    mine.erase(mine.begin(), mine.begin() + static_cast<long>(half));
    for (size_t i = 0; i < half; ++i) wake_.notify_one();
  }

  void worker(Sums& sums) {
    alignas(8) static thread_local char buf[32 * 1024];
    std::vector<Task> mine;
    for (;;) {
      if (mine.empty() && !take(mine)) return;
      const Task task = mine.back();
      mine.pop_back();
      const int fd = ::openat(task.parent->fd, task.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const dev_t dev = task.parent->dev;
      release(task.parent);
      ++sums.dirs;
      if (fd < 0) continue;
      Parent* self = nullptr;
      for (;;) {
        const ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t pos = 0; pos < n;) {
          const auto* e = reinterpret_cast<const struct dirent64*>(buf + pos);
          pos += e->d_reclen;
          const char* name = e->d_name;
          if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
          struct stat st;
          if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) {
              ++sums.dirs;
              continue;
            }
            if (!self) self = new Parent{fd, dev, {0}, {}};
            self->names.append(name, std::strlen(name) + 1);
          } else {
            ++sums.files;
            if (S_ISLNK(st.st_mode)) continue;
            const uint64_t bytes = static_cast<uint64_t>(st.st_blocks) * 512;
            sums.bytes += bytes;
            if (st.st_nlink > 1) note_shared(st.st_dev, st.st_ino, bytes);
          }
        }
      }
      if (!self) {
        ::close(fd);
        continue;
      }
      // The names are final now: queue one task per subfolder.
      uint32_t count = 0;
      for (const char* n = self->names.data(); n < self->names.data() + self->names.size(); n += std::strlen(n) + 1) {
        mine.push_back({self, n});
        ++count;
      }
      self->refs.store(count, std::memory_order_release);
      if (mine.size() > 1 && idle_hint_.load(std::memory_order_relaxed) > 0) share(mine);
    }
  }

  void note_shared(dev_t dev, ino_t ino, uint64_t bytes) {
    std::lock_guard lock(shared_files_mutex_);
    if (!shared_files_.emplace(dev, ino).second) repeated_bytes_ += bytes;
  }

  const int threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Task> shared_;
  int idle_ = 0;
  bool done_ = false;
  std::atomic<int> idle_hint_{0};
  std::vector<Sums> sums_;
  std::mutex shared_files_mutex_;
  std::set<std::pair<dev_t, ino_t>> shared_files_;
  uint64_t repeated_bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bare_walk <dir> [threads]\n");
    return 2;
  }
  const int threads = argc == 3 ? std::max(1, std::atoi(argv[2])) : 8;
  Walk walk(threads);
  walk.run(argv[1]);
  const Sums total = walk.total();
  std::printf("folders=%llu files=%llu bytes=%llu\n", static_cast<unsigned long long>(total.dirs),
              static_cast<unsigned long long>(total.files), static_cast<unsigned long long>(total.bytes));
  return 0;
}
