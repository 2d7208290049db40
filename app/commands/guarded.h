#pragma once
// A value reachable only while its lock is held: lock() (or read()/write() for the
// reader-writer form) gives a handle that holds the lock until it goes out of scope.
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace halvex::commands {

template <class T, class Lock>
class LockedRef {
 public:
  LockedRef(T& value, Lock lock) : value_(&value), lock_(std::move(lock)) {}
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  T* value_;
  Lock lock_;
};

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  LockedRef<T, std::unique_lock<std::mutex>> lock() { return {value_, std::unique_lock(mutex_)}; }

 private:
  std::mutex mutex_;
  T value_;
};

template <class T>
class SharedGuarded {
 public:
  template <class... Args>
  explicit SharedGuarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  LockedRef<const T, std::shared_lock<std::shared_mutex>> read() { return {value_, std::shared_lock(mutex_)}; }
  LockedRef<T, std::unique_lock<std::shared_mutex>> write() { return {value_, std::unique_lock(mutex_)}; }
  // The read handle unless a writer holds the value now; never waits.
  std::optional<LockedRef<const T, std::shared_lock<std::shared_mutex>>> try_read() {
    std::shared_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return LockedRef<const T, std::shared_lock<std::shared_mutex>>(value_, std::move(lock));
  }
  // The write handle when nobody holds the value now, none otherwise; never waits.
  std::optional<LockedRef<T, std::unique_lock<std::shared_mutex>>> try_write() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return LockedRef<T, std::unique_lock<std::shared_mutex>>(value_, std::move(lock));
  }

 private:
  std::shared_mutex mutex_;
  T value_;
};

}  // namespace halvex::commands
