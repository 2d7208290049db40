#include "core/store/file_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/platform/fs.h"

namespace halvex {
namespace {

// Reads `size` bytes at offset 0; false when the file is shorter or cannot be read.
bool read_start(const std::string& path, char* into, std::size_t size) {
  platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd.get(), into + got, size - got, static_cast<off_t>(got));
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

uint32_t native_u32(const char* bytes) {
  uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The wal-index header: two copies of 48 bytes (SQLite writes them in turn, so they differ
// while it changes them), then the checkpoint information, whose first word is how many
// frames are in the database file. Words are in the machine's own byte order.
constexpr std::size_t kIndexHeader = 48;
constexpr std::size_t kMaxFrameAt = 16;
constexpr std::size_t kSaltAt = 32;
constexpr std::size_t kBackfillAt = 96;

}  // namespace

FileSight see_file(const std::string& path) {
  FileSight sight{.stamp = stamp_file(path), .header = std::nullopt};
  std::array<char, 100> header{};
  if (read_start(path, header.data(), header.size())) sight.header = header;
  return sight;
}

std::optional<LogState> see_log(const std::string& shm_path) {
  constexpr int kTries = 3;
  for (int i = 0; i < kTries; ++i) {
    char index[kBackfillAt + 4];
    if (!read_start(shm_path, index, sizeof index)) return std::nullopt;
    if (std::memcmp(index, index + kIndexHeader, kIndexHeader) != 0) continue;
    return LogState{.end = {.salt = {native_u32(index + kSaltAt), native_u32(index + kSaltAt + 4)},
                            .frames = native_u32(index + kMaxFrameAt)},
                    .in_file = native_u32(index + kBackfillAt)};
  }
  return std::nullopt;
}

bool may_wait_in_log(const LogMark& mark, const std::string& wal_path, const std::string& shm_path) {
  if (file_size_or_zero(wal_path) == 0) return false;
  if (mark.unknown) return true;
  auto log = see_log(shm_path);
  if (!log) return true;  // cannot tell
  if (log->end.salt != mark.salt) return false;
  return log->in_file < mark.frames;
}

}  // namespace halvex

namespace halvex {

bool drop_unused_log(const std::string& database) {
  const std::string shm = database + "-shm";
  platform::Fd index(::open(shm.c_str(), O_RDWR | O_CLOEXEC));
  if (!index.valid()) return false;
  // Every connection holds a read lock on this byte of the index while it has it open (SQLite's
  // "dead man switch"); a connection that opens it meanwhile waits for this lock.
  constexpr off_t kInUseByte = 128;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kInUseByte;
  lock.l_len = 1;
  if (::fcntl(index.get(), F_OFD_SETLK, &lock) != 0) return false;
  const bool dropped = ::unlink((database + "-wal").c_str()) == 0 || errno == ENOENT;
  return ::unlink(shm.c_str()) == 0 && dropped;
}

FileWatch::Look FileWatch::look() const {
  // A checkpoint of another program under way (pages written, the index not yet told) reads
  // as a change with ours waiting: the store looks again then.
  const FileSight now = see_file(path_);
  if (now == last_) return Look::as_left;
  // Read after the file: a checkpoint tells the index once the pages are written.
  const auto log = see_log(shm_);
  if (log && last_log_ && (log->end.salt != last_log_->end.salt || log->in_file != last_log_->in_file))
    return Look::checkpointed;
  return ours_wait() ? Look::changed_with_ours : Look::changed;
}

bool FileWatch::is_another_file() const {
  auto now = stamp_file(path_);
  if (!now || !last_.stamp) return now.has_value() != last_.stamp.has_value();
  return now->device != last_.stamp->device || now->inode != last_.stamp->inode;
}

void FileWatch::settle(std::optional<LogMark> ours) {
  last_ = see_file(path_);
  last_log_ = see_log(shm_);
  ours_ = ours;
}

std::optional<LogMark> FileWatch::log_end() const {
  if (file_size_or_zero(wal_) == 0) return std::nullopt;
  auto log = see_log(shm_);
  if (!log) return LogMark{.unknown = true};
  return log->end;
}

}  // namespace halvex
