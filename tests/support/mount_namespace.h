#pragma once
// Mounts in tests are made in a forked child with a mount namespace of its own, so that they
// vanish with the child and never reach the rest of the system.
#include <functional>

namespace halvex::test {

// The exit status a body (or the set-up) returns when mounting is not allowed here.
inline constexpr int kCannotMount = 77;

// Runs `body` in a forked child with a private mount namespace; the child's exit status is
// the body's return value (0 = pass), kCannotMount when no namespace could be made, and -1
// when the child could not be made or did not exit.
int run_in_own_mount_namespace(const std::function<int()>& body);

}  // namespace halvex::test
