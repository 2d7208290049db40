#pragma once
// The log plugin: records at level Warn and above, one line each, written to standard
// output and to "<log folder>/Halvex.log", which is started anew (nothing kept) before a
// line would take it past 40000 bytes.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/log.h"
#include "core/platform/append_file.h"
#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::shell {

// The levels the command layer writes with are the log's own.
using commands::LogLevel;

inline constexpr uint64_t kLogSizeLimit = 40000;

// "[YYYY-MM-DD][hh:mm:ss][target][LEVEL] message\n", the time in UTC.
std::string format_log_line(std::time_t when, std::string_view target, LogLevel level, std::string_view message);

struct LogError {
  std::string what;  // which step failed, with the path
  platform::OsError os;
  std::string text() const;
};

class LogWriter {
 public:
  // Creates the folder (with its parents) and opens the file for appending; a file that
  // already holds the limit or more is started anew at once. `console` may be null.
  static Result<LogWriter, LogError> open(const std::string& folder, const std::string& file_name,
                                          std::FILE* console);
  LogWriter(LogWriter&& o) noexcept : file_(std::move(o.file_)), console_(o.console_) {}

  // Never fails toward the caller: a line that cannot be written goes to standard error
  // after "Error performing logging." and is dropped.
  void log(LogLevel level, std::string_view target, std::string_view message);
  // For tests: the same with a fixed time.
  void log_at(std::time_t when, LogLevel level, std::string_view target, std::string_view message);

  const std::string& path() const { return file_.path(); }

 private:
  LogWriter(platform::AppendFile file, std::FILE* console) : file_(std::move(file)), console_(console) {}
  Result<Unit, platform::OsError> write_line(std::string_view line);

  std::mutex mutex_;
  platform::AppendFile file_;
  std::FILE* console_ = nullptr;
};

}  // namespace halvex::shell
