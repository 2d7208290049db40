#include "app/commands/app_state.h"

#include <vector>

#include "core/store/marks.h"

namespace halvex::commands {

AppState::AppState(AppSetup setup)
    : rules(std::move(setup.rules)),
      material(setup.material),
      platform(setup.platform),
      history_file(std::move(setup.history_file)),
      store(std::move(setup.store)),
      services(std::move(setup.services)),
      reasons([this](uint16_t rule) { return rule_reason(rules, rule); }) {
  // Notes come from store calls only, which end with the pool, before `services` goes.
  store.lock()->set_log([this](std::string_view message) { services.log.warn(kStoreLogTarget, message); });
}

ProtectedLocations protected_places(const AppState& state) {
  ProtectedLocations locations = build_protected_locations();
  protect_history_file(locations, state.history_file);
  return locations;
}

Result<DeleteHold, std::string> hold_for_delete(AppState& state) {
  auto scan = state.scan.write();
  // From the file now at its path: the marks of a history file replaced since the open are no
  // longer the user's.
  auto marks = load_marks_for_delete(*state.store.lock());
  if (!marks) return err(marks.error().text());
  return DeleteHold{std::move(scan), MarksRater(state.rules, std::move(marks).value()), protected_places(state)};
}

JobCancelClaim::JobCancelClaim(AppState& state) : running_(state.job_cancel) { running_.lock()->push_back(flag_); }

JobCancelClaim::~JobCancelClaim() { std::erase(*running_.lock(), flag_); }

void stop_every_job(AppState& state) {
  if (auto control = state.scan_control.lock(); *control) (*control)->cancelled = true;
  for (const auto& flag : *state.job_cancel.lock()) *flag = true;
}

}  // namespace halvex::commands
