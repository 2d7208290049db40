#pragma once
// Starting other programs, and what this process has read from disk.
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// Runs argv[0] (searched in PATH when it has no "/") with the standard handles inherited
// and waits for it. Answers its exit code; a program ended by a signal answers 128 + the
// signal number, as shells report it.
Result<uint32_t, OsError> run_and_wait(const std::vector<std::string>& argv);

// Whether `name` is a program that a shell would find: an executable file in one of the
// folders of PATH (the system's default path when PATH is not set), or at `name` itself when
// it holds a "/".
bool program_exists(const std::string& name);

// Starts a program, found as program_exists finds it, and does not wait for it: it is handed
// to the system's reaper, so no thread or child of this process is left behind for it. Fails
// when it is not found or cannot be started.
Result<Unit, OsError> spawn_detached(const std::vector<std::string>& argv);

// The 512-byte blocks this process has read from disk so far (not those found in the cache).
long blocks_read();

}  // namespace halvex::platform
