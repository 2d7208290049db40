#pragma once
// Reading a whole small file (package database, launchers, metadata) into memory.
#include <optional>
#include <string>

namespace halvex::apps {

// The file's bytes, following links; nothing when it cannot be opened or read.
std::optional<std::string> read_file_text(const std::string& path);

}  // namespace halvex::apps
