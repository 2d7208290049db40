#pragma once
// Permission refusals are real only for an unprivileged user: tests run as root in CI, so
// such a check runs in a child process that first drops to the "nobody" account.
#include <functional>
#include <string>

namespace halvex::test {

// Runs `body` in a forked child as an unprivileged user. The child's exit status is the
// body's return value (0 = pass); -1 when the child could not be made. When the test
// process is not root, `body` simply runs in the child as the current user.
int run_unprivileged(const std::function<int()>& body);

// Gives the unprivileged user of run_unprivileged access to a test's temporary tree
// (chown -R), so that only the permissions the test sets decide.
void hand_to_unprivileged(const std::string& path);

}  // namespace halvex::test
