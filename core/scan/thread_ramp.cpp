/*
 * Decides how many walk threads one ramp look adds.
 */
#include "core/scan/thread_ramp.h"

#include <algorithm>

namespace halvex {

unsigned threads_to_add(const RampLook& look) {
  if (look.cancelled || look.threads >= kMaxWalkThreads) return 0;
  if (look.blocks_read < kRampBlocks || !look.stuck) return 0;
  // With 48 running, this adds min(48, 16) = 16, which reaches the cap.
  return std::min(look.threads, kMaxWalkThreads - look.threads);
}

}  // namespace halvex
