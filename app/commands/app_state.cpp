#include "app/commands/app_state.h"

#include <vector>

namespace halvex::commands {

AppState::AppState(AppSetup setup)
    : rules(std::move(setup.rules)),
      protected_locations(std::move(setup.protected_locations)),
      material(setup.material),
      platform(setup.platform),
      store(std::move(setup.store)),
      services(std::move(setup.services)),
      reasons([this](uint16_t rule) { return rule_reason(rules, rule); }) {
  // Notes come from store calls only, which end with the pool, before `services` goes.
  store.lock()->set_log([this](std::string_view message) { services.log.warn(kStoreLogTarget, message); });
}

Result<DeleteHold, std::string> hold_for_delete(AppState& state) {
  auto scan = state.scan.write();
  auto marks = load_marks(*state.store.lock());
  if (!marks) return err(marks.error().text());
  return DeleteHold{std::move(scan), MarksRater(state.rules, std::move(marks).value())};
}

JobCancelClaim::JobCancelClaim(AppState& state) : running_(state.job_cancel) { running_.lock()->push_back(flag_); }

JobCancelClaim::~JobCancelClaim() { std::erase(*running_.lock(), flag_); }

}  // namespace halvex::commands
