#pragma once
#include <chrono>
#include <cstdint>

namespace halvex {

// The save time of a scan: whole seconds since 1970, rounded down; 0 for a clock set
// before 1970.
int64_t seconds_since_1970(std::chrono::system_clock::time_point now);

}  // namespace halvex
