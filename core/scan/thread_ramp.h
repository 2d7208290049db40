#pragma once
// When the walk adds threads. It starts with one per usable processor, enough while the tree
// is in the cache; while it waits for the disk, each thread blocks on its own read, so more
// threads keep more reads in flight. The walk looks every kRampLook and asks threads_to_add.
#include <chrono>

namespace halvex {

// How often the walk looks whether it is waiting for the disk.
inline constexpr auto kRampLook = std::chrono::milliseconds(5);
// How many 512-byte blocks the process must have read since the last look for the walk to be
// waiting for the disk (a stray read or two does not tell).
inline constexpr long kRampBlocks = 64;
// Reads alone do not tell a cold tree: the rest of the program (a window whose code pages
// come back from disk) reads too. The walk is waiting for the disk when, besides, one of its
// threads has been in its current folder for this long (a warm folder of a few entries takes
// microseconds). Waiting for more threads to be stuck ramps too late on a cold tree.
inline constexpr auto kRampStuck = std::chrono::milliseconds(1);
// The most threads a walk runs, whatever the number of processors.
inline constexpr unsigned kMaxWalkThreads = 64;

// What the walk saw at one look.
struct RampLook {
  long blocks_read = 0;   // read by the process since the last look
  bool stuck = false;     // a thread has been in its current folder for kRampStuck or more
  unsigned threads = 0;   // threads running now
  bool cancelled = false;
};

// The threads to add at this look: as many as run (doubled at each look, so that few
// processors reach many reads in flight as soon), up to kMaxWalkThreads; none unless the walk
// is waiting for the disk, and none after a cancel (the walk only drains then).
unsigned threads_to_add(const RampLook& look);

}  // namespace halvex
