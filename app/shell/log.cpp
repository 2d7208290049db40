/*
 * Formats each record as one UTC-stamped line and writes it to an optional console stream and an
 * append-only file. Levels below warn are dropped. open prepares the folder and file. The file is
 * started anew, losing its contents, once a line would take it past kLogSizeLimit.
 */
#include "app/shell/log.h"

#include <array>

#include <fmt/core.h>

#include "core/platform/fs.h"
#include "core/types.h"

namespace halvex::shell {

namespace {
constexpr std::array<std::string_view, 5> kLevelNames = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
// Keeps the name table in step with the levels: error's ordinal must be 4.
static_assert(static_cast<size_t>(LogLevel::error) + 1 == kLevelNames.size());
}  // namespace

std::string format_log_line(std::time_t when, std::string_view target, LogLevel level, std::string_view message) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, target, word_of(kLevelNames, level), message);
}

std::string LogError::text() const { return fmt::format("{}: {}", what, os.text()); }

Result<LogWriter, LogError> LogWriter::open(const std::string& folder, const std::string& file_name,
                                            std::FILE* console) {
  if (auto made = platform::create_dir_all(folder); !made)
    return err(LogError{"could not create the log folder " + folder, made.error()});
  std::string path = platform::join_path(folder, file_name);
  auto file = platform::AppendFile::open(path);
  if (!file) return err(LogError{"could not open the log file " + path, file.error()});
  // A file left over-full by an earlier run is emptied here, before any line is written.
  if (file->size() >= kLogSizeLimit) {
    if (auto fresh = file->start_anew(); !fresh)
      return err(LogError{"could not start the log file anew " + path, fresh.error()});
  }
  return LogWriter(std::move(file.value()), console);
}

void LogWriter::log(LogLevel level, std::string_view target, std::string_view message) {
  log_at(std::time(nullptr), level, target, message);
}

void LogWriter::log_at(std::time_t when, LogLevel level, std::string_view target, std::string_view message) {
  if (level < LogLevel::warn) return;
  std::string line = format_log_line(when, target, level, message);
  // One lock covers both the console and the file, so lines from two threads stay whole and appear
  // in the same order in both.
  std::lock_guard lock(mutex_);
  if (console_ != nullptr) {
    std::fwrite(line.data(), 1, line.size(), console_);
    std::fflush(console_);
  }
  // The reported line loses its trailing newline, so the error text follows it on the same line of
  // standard error.
  if (auto written = write_line(line); !written)
    std::fprintf(stderr, "Error performing logging. %s (%s)\n", line.substr(0, line.size() - 1).c_str(),
                 written.error().text().c_str());
}

Result<Unit, platform::OsError> LogWriter::write_line(std::string_view line) {
  // At 39950 bytes, a 60-byte line gives 40010, which is over the limit, so the file is started
  // anew first. An empty file takes any line, even one longer than the limit, without starting
  // anew.
  if (file_.size() > 0 && file_.size() + line.size() > kLogSizeLimit) {
    if (auto fresh = file_.start_anew(); !fresh) return fresh;
  }
  return file_.write(line);
}

}  // namespace halvex::shell
