#pragma once
// The command layer's log: records with a level, a target (the writer's module path) and
// a message, handed to a sink the application supplies (the shell writes Warn and above
// to standard output and the log files). Writing never fails toward the writer.
#include <functional>
#include <string_view>

namespace halvex::commands {

enum class LogLevel { warn, error };

using LogSink = std::function<void(LogLevel level, std::string_view target, std::string_view message)>;

// Owned by the application state; copies share nothing but the sink.
class Logger {
 public:
  Logger() = default;  // drops every record
  explicit Logger(LogSink sink) : sink_(std::move(sink)) {}

  void warn(std::string_view target, std::string_view message) const { write(LogLevel::warn, target, message); }
  void error(std::string_view target, std::string_view message) const { write(LogLevel::error, target, message); }

 private:
  void write(LogLevel level, std::string_view target, std::string_view message) const {
    if (!sink_) return;
    try {
      sink_(level, target, message);
    } catch (...) {
      // a failing sink must not fail the command that logs
    }
  }

  LogSink sink_;
};

// The target of this layer's records.
inline constexpr std::string_view kCommandsLogTarget = "halvex_lib::commands";
// The target of the history store's notes (rows it skips, keys it cannot rewrite yet).
inline constexpr std::string_view kStoreLogTarget = "halvex_lib::store";

}  // namespace halvex::commands
