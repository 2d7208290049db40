/*
 * Checks threads_to_add on RampLook values: it doubles the walk threads only when at least
 * kRampBlocks reads came while a thread was stuck, never goes past kMaxWalkThreads, and adds none
 * after a cancel.
 */
#include <gtest/gtest.h>

#include "core/scan/thread_ramp.h"

using namespace halvex;

TEST(ThreadRamp, AddsThreadsOnlyWhileTheWalkWaitsForTheDisk) {
  struct Case {
    const char* what;
    RampLook look;
    unsigned added;
  };
  // Far above the threshold, so the other fields alone decide these cases.
  const long many = kRampBlocks * 20;
  const Case cases[] = {
      {"warm walk: a stray read or two while a thread is stuck", {kRampBlocks - 1, true, 4, false}, 0},
      {"warm walk: nothing read", {0, true, 4, false}, 0},
      {"reads from elsewhere while no thread is stuck", {many, false, 4, false}, 0},
      {"cold walk doubles", {kRampBlocks, true, 4, false}, 4},
      {"cold walk on one processor doubles", {many, true, 1, false}, 1},
      {"doubling stops at the cap", {many, true, 40, false}, kMaxWalkThreads - 40},
      {"at the cap none", {many, true, kMaxWalkThreads, false}, 0},
      {"after a cancel none", {many, true, 4, true}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(threads_to_add(c.look), c.added) << c.what;
}
