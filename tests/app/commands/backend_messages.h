#pragma once
// The page's table of the back end's messages that it tells apart (ui/src/bridge/backendMessages.json).
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace halvex::test {

inline nlohmann::json backend_messages() {
  std::ifstream file(HALVEX_UI_DIR "/src/bridge/backendMessages.json");
  return nlohmann::json::parse(file);
}

// One message of the table, by its key.
inline std::string backend_message(const std::string& key) { return backend_messages().at(key).get<std::string>(); }

}  // namespace halvex::test
