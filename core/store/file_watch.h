#pragma once
// Watching the history file from outside SQLite, without writing anything: whether the bytes
// at its path may have changed behind SQLite's back, and whether writes of this program still
// wait in the write-ahead log SQLite keeps for it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/store/file_stamp.h"

namespace halvex {

// The file at a path as seen from outside SQLite: its stamp, then the database header (the
// first 100 bytes, which hold SQLite's change counter and page count).
struct FileSight {
  std::optional<FileStamp> stamp;
  std::optional<std::array<char, 100>> header;
  bool operator==(const FileSight&) const = default;
};

// The stamp is taken before the header, so that a write between the two moves the stamp too.
FileSight see_file(const std::string& path);

// Where the frames of one commit end in a log: the log's salt (new each time the log starts
// over, which SQLite does only once every frame is in the file) and the frame count after it.
struct LogMark {
  std::array<uint32_t, 2> salt{};
  uint32_t frames = 0;
  bool unknown = false;  // the index could not be read: only an empty log tells it is gone
  bool operator==(const LogMark&) const = default;
};

// How the log stands, from the index SQLite shares beside it (`<database>-shm`, whose layout
// SQLite documents): how far it reaches and how much of it is already in the file. None when
// the index cannot be read, or is being rewritten at that moment.
struct LogState {
  LogMark end;
  uint32_t in_file = 0;  // frames copied into the database file
};
std::optional<LogState> see_log(const std::string& shm_path);

// Whether frames up to `mark` may still wait in the log beside `database`: no when the log is
// empty or gone, has started over since, or has been copied into the file that far.
bool may_wait_in_log(const LogMark& mark, const std::string& wal_path, const std::string& shm_path);

}  // namespace halvex

namespace halvex {

// Removes the log and its index beside `database` when no connection has them open (SQLite's
// own last connection removes them so); false when one has, or they cannot be removed.
bool drop_unused_log(const std::string& database);

// The history file a connection reads, watched from outside SQLite. Looking never writes and
// never changes what the watch remembers.
class FileWatch {
 public:
  // `path` is the name the history was opened by (a link is followed at each look);
  // `database` the file SQLite opened, beside which it keeps its log and the log's index.
  FileWatch(std::string path, const std::string& database)
      : path_(std::move(path)), wal_(database + "-wal"), shm_(database + "-shm") {}

  enum class Look : uint8_t {
    as_left,            // the file is as it was last settled
    checkpointed,       // changed, and SQLite copied frames of its log into it meanwhile
    changed,            // changed behind SQLite's back; nothing of ours waits in the log
    changed_with_ours,  // changed behind SQLite's back while writes of ours wait in the log
  };
  Look look() const;
  // Whether the file now at the path is another one than the one last settled (renamed over).
  bool is_another_file() const;
  // Whether writes of ours still wait in the log.
  bool ours_wait() const { return ours_ && may_wait_in_log(*ours_, wal_, shm_); }

  // Takes the file as it is now as what the connection reads, with `ours` the end of our own
  // writes still in the log (none when the log was emptied).
  void settle(std::optional<LogMark> ours);
  // Where the log ends now (none when it cannot be told).
  std::optional<LogMark> log_end() const;

 private:
  std::string path_;
  std::string wal_;
  std::string shm_;
  FileSight last_;
  std::optional<LogState> last_log_;
  std::optional<LogMark> ours_;
};

}  // namespace halvex
