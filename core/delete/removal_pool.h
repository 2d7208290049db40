#pragma once
// Removes the files of one folder several at a time. Where the file system hands a removed
// file's blocks back to the device before the removal returns (discard on a file system
// without a journal), removing one file at a time waits on the device once per file; a few
// removals in flight overlap those waits. Only the removals run here: every check on a file
// is made before it is handed over, and what each removal did is read back in order.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/fs.h"

namespace halvex {

// How many removals run at once, the calling thread's included.
inline constexpr unsigned kRemovalsInFlight = 8;

class RemovalPool {
 public:
  RemovalPool() = default;
  RemovalPool(const RemovalPool&) = delete;
  RemovalPool& operator=(const RemovalPool&) = delete;
  ~RemovalPool();

  // Removes each of `names` from `dir` as platform::remove_file_at does, the calling thread
  // taking part; the error of each, in the order of `names` (none where it was removed).
  // Helper threads start on the first call with more than one name; where none can be started
  // the calling thread removes them all.
  std::vector<std::optional<platform::OsError>> remove_files(const platform::Fd& dir,
                                                              const std::vector<std::string>& names);

 private:
  struct Batch {
    const platform::Fd* dir;
    const std::vector<std::string>* names;
    std::vector<std::optional<platform::OsError>>* errors;
  };

  void start_helpers();
  void helper();
  // Claims and removes names of the current batch until none is left unclaimed; called and
  // returns with `lock` held.
  void take_part(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable work_;  // a batch has names left, or the pool is closing
  std::condition_variable idle_;  // no removal of the current batch is running
  std::optional<Batch> batch_;
  size_t next_ = 0;               // the first name of the batch not claimed yet
  size_t running_ = 0;            // removals of the batch in progress
  bool closing_ = false;
  bool started_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace halvex
