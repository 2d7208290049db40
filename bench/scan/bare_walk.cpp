// The benchmark's floor: a bare parallel walk (8 threads, getdents64 + fstatat per entry)
// that sums sizes and builds nothing.
//   bare_walk <dir>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class Queue {
 public:
  void push(std::string p) {
    {
      std::lock_guard l(m_);
      work_.push_back(std::move(p));
      ++pending_;
    }
    cv_.notify_one();
  }
  // False when every folder is done.
  bool pop(std::string& out) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return !work_.empty() || pending_ == 0; });
    if (work_.empty()) return false;
    out = std::move(work_.back());
    work_.pop_back();
    return true;
  }
  void done() {
    std::lock_guard l(m_);
    if (--pending_ == 0) cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> work_;
  uint64_t pending_ = 0;
};

struct Sums {
  uint64_t files = 0, dirs = 0, bytes = 0;
};

void worker(Queue& q, Sums& sums) {
  alignas(8) static thread_local char buf[32 * 1024];
  std::string path;
  while (q.pop(path)) {
    ++sums.dirs;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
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
            q.push(path + "/" + name);
          } else {
            ++sums.files;
            if (!S_ISLNK(st.st_mode)) sums.bytes += (static_cast<uint64_t>(st.st_size) + 4095) / 4096 * 4096;
          }
        }
      }
      ::close(fd);
    }
    q.done();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_walk <dir>\n");
    return 2;
  }
  constexpr int kThreads = 8;
  Queue q;
  q.push(argv[1]);
  std::vector<Sums> sums(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, std::ref(q), std::ref(sums[i]));
  for (auto& t : threads) t.join();
  Sums total;
  for (const Sums& s : sums) {
    total.files += s.files;
    total.dirs += s.dirs;
    total.bytes += s.bytes;
  }
  std::printf("folders=%llu files=%llu bytes=%llu\n", static_cast<unsigned long long>(total.dirs),
              static_cast<unsigned long long>(total.files), static_cast<unsigned long long>(total.bytes));
  return 0;
}
