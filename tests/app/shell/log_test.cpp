// The log plugin: line format, level filter, both targets and the keep-one rotation.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/shell/log.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace halvex::shell {
namespace {

using test::TempDir;

constexpr std::time_t kLeapDay = 1709211909;  // 2024-02-29 13:05:09 UTC

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Flushing pushes buffered writes into the temporary file, and rewinding lets fread start from its
// first byte. The loop stops when fread returns 0.
std::string read_stream(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  return out;
}

// A line of exactly `total` bytes (line feed included) at kLeapDay.
std::string message_for_line_of(size_t total) {
  // With "t" and WARN the empty-message line is 12+10+3+6 bytes of brackets plus a space and a
  // line feed, 33 in all, so a 100-byte line needs 67 'm's. total must be at least 33 or the
  // subtraction wraps.
  size_t overhead = format_log_line(kLeapDay, "t", LogLevel::warn, "").size();
  return std::string(total - overhead, 'm');
}

// Time is printed in UTC, the level in upper case, and the space before the message stays even
// when the message is empty. Second 0 prints as 1970-01-01 00:00:00.
TEST(Log, LineFormatIsUtcWithTargetAndLevel) {
  EXPECT_EQ(format_log_line(kLeapDay, "halvex_lib::commands", LogLevel::warn, "could not save scan history: x"),
            "[2024-02-29][13:05:09][halvex_lib::commands][WARN] could not save scan history: x\n");
  EXPECT_EQ(format_log_line(0, "a", LogLevel::error, ""), "[1970-01-01][00:00:00][a][ERROR] \n");
}

// Only warn and error are written, and the console receives exactly the same bytes as the file.
TEST(Log, WarnAndErrorGoToConsoleAndFileInfoAndDebugNowhere) {
  TempDir dir;
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  auto log = LogWriter::open(dir / "a/b/logs", "Halvex.log", console);  // missing parents are made
  ASSERT_TRUE(log) << log.error().text();
  log->log_at(kLeapDay, LogLevel::info, "halvex_lib::commands", "info");
  log->log_at(kLeapDay, LogLevel::debug, "halvex_lib::commands", "debug");
  log->log_at(kLeapDay, LogLevel::warn, "halvex_lib::commands", "first");
  log->log_at(kLeapDay, LogLevel::error, "halvex_lib::commands", "second");
  std::string expected = "[2024-02-29][13:05:09][halvex_lib::commands][WARN] first\n"
                         "[2024-02-29][13:05:09][halvex_lib::commands][ERROR] second\n";
  EXPECT_EQ(read_file(dir / "a/b/logs/Halvex.log"), expected);
  EXPECT_EQ(read_stream(console), expected);
  std::fclose(console);
}

// The limit is 40000 bytes: a file below it is appended to, and one at or above it is emptied when
// opened.
TEST(Log, OpeningKeepsASmallFileAndStartsAFullOneAnew) {
  struct Case {
    size_t existing;
    bool kept;
  };
  for (const Case& c : {Case{39999, true}, Case{40000, false}, Case{50000, false}}) {
    TempDir dir;
    test::write_file(dir / "Halvex.log", c.existing);
    auto log = LogWriter::open(dir.path(), "Halvex.log", nullptr);
    ASSERT_TRUE(log);
    EXPECT_EQ(read_file(dir / "Halvex.log").size(), c.kept ? c.existing : 0u) << c.existing;
  }
}

// Rotation happens only when existing plus line would exceed 40000. 39900+100 lands exactly on
// 40000 and is kept, while 39901+100 = 40001 rotates, leaving only the new line.
TEST(Log, ALineThatWouldPassTheLimitStartsTheFileAnew) {
  struct Case {
    size_t existing, line;
    bool rotated;
  };
  for (const Case& c : {Case{39990, 100, true}, Case{39900, 100, false}, Case{39901, 100, true}}) {
    TempDir dir;
    test::write_file(dir / "Halvex.log", c.existing);
    auto log = LogWriter::open(dir.path(), "Halvex.log", nullptr);
    ASSERT_TRUE(log);
    std::string message = message_for_line_of(c.line);
    log->log_at(kLeapDay, LogLevel::warn, "t", message);
    std::string content = read_file(dir / "Halvex.log");
    std::string line = format_log_line(kLeapDay, "t", LogLevel::warn, message);
    ASSERT_EQ(line.size(), c.line);
    if (c.rotated) EXPECT_EQ(content, line) << c.existing;
    else EXPECT_EQ(content.size(), c.existing + c.line) << c.existing;
  }
}

// The size is counted from the lines written, not reread from disk. 40 × 1000 reaches 40000
// exactly, and the 41st line would pass it, so the file restarts with 1000 bytes.
TEST(Log, SizeCountsLinesWrittenSinceOpening) {
  TempDir dir;
  auto log = LogWriter::open(dir.path(), "Halvex.log", nullptr);
  ASSERT_TRUE(log);
  std::string message = message_for_line_of(1000);
  for (int i = 0; i < 41; ++i) log->log_at(kLeapDay, LogLevel::warn, "t", message);
  // 40 lines fill exactly 40000 bytes; the 41st starts the file anew.
  EXPECT_EQ(read_file(dir / "Halvex.log").size(), 1000u);
}

// A plain file named "blocker" stands where a folder must be created, so open returns an error
// instead of a writer.
TEST(Log, AFolderThatCannotBeMadeFailsTheStart) {
  TempDir dir;
  test::write_file(dir / "blocker", 1);
  auto log = LogWriter::open(dir / "blocker/logs", "Halvex.log", nullptr);
  ASSERT_FALSE(log);
  EXPECT_NE(log.error().text().find("could not create the log folder"), std::string::npos);
}

// 39990 plus a 100-byte line forces a rotation. It runs as an unprivileged user, since a
// privileged one would ignore the folder's mode. Standard error goes to a file, and codes 10–12
// mark which setup step failed. The failed line is printed after "Error performing logging. " and
// the file keeps its old size.
TEST(Log, AFailedWriteIsReportedOnStandardErrorAndDropped) {
  TempDir dir;
  test::make_dirs(dir / "logs");
  test::write_file(dir / "logs/Halvex.log", 39990);
  test::hand_to_unprivileged(dir.path());
  std::string err_path = dir / "stderr.txt";
  int status = test::run_unprivileged([&]() -> int {
    int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 10;
    auto log = LogWriter::open(dir / "logs", "Halvex.log", nullptr);
    if (!log) return 11;
    // The rotation cannot delete the file in a folder without write access.
    if (::chmod((dir / "logs").c_str(), 0555) != 0) return 12;
    log->log_at(kLeapDay, LogLevel::warn, "t", message_for_line_of(100));
    return 0;
  });
  ASSERT_EQ(status, 0);
  std::string err = read_file(err_path);
  EXPECT_TRUE(err.starts_with("Error performing logging. [2024-02-29][13:05:09][t][WARN] m")) << err;
  EXPECT_EQ(read_file(dir / "logs/Halvex.log").size(), 39990u);
}

}  // namespace
}  // namespace halvex::shell
