#pragma once
// Threads that need more than the default stack, and how many processors there are to run threads on.
#include <cstddef>
#include <functional>
#include <string>

#include "core/platform/os_error.h"
#include "core/result.h"

namespace halvex::platform {

// Runs `body` on a new thread named `name` (cut to the system's 15 characters) with a
// stack of `stack_bytes`, and waits for it to finish. Fails only when the thread cannot be
// started; `body` must not throw.
Result<Unit, OsError> run_on_thread_and_join(const std::string& name, size_t stack_bytes, std::function<void()> body);

// The processors this process may run on (its affinity mask), at least 1.
unsigned usable_processors();

}  // namespace halvex::platform
