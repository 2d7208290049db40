#pragma once
// The application state as the program builds it (built-in rules, protected locations, a
// history database), for benchmarks that drive the commands through the dispatcher.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/commands/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/delete/protected_locations.h"
#include "core/rules/rule_file.h"
#include "core/rules/rule_set.h"
#include "core/store/store.h"

namespace halvex::bench {

// The state with its history in `db`; exits with a message when it cannot be set up.
inline commands::AppState& command_app(std::optional<commands::AppState>& slot, const std::string& db) {
  auto rules = load_rules(builtin_rules_json(), capture_environment());
  auto store = open_database(db);
  if (!rules || !store) {
    fmt::print(stderr, "set-up failed\n");
    std::exit(1);
  }
  return slot.emplace(commands::AppSetup{
      .rules = std::move(rules.value()),
      .store = std::move(store.value()),
      .services = {},
  });
}

// The answer of one command, as the interface would get it; the benchmark stops on a failure.
inline commands::Answer must(commands::AppState& state, const std::string& name, const std::string& args) {
  std::promise<commands::Answer> answered;
  auto future = answered.get_future();
  commands::invoke_handler(state, name, args, [&answered](commands::Answer a) { answered.set_value(std::move(a)); },
                           [](uint32_t, std::string) {});
  commands::Answer a = future.get();
  if (!a.ok) {
    fmt::print(stderr, "{} failed: {}\n", name, a.text);
    std::exit(1);
  }
  return a;
}

}  // namespace halvex::bench
