#include "commons/workers/large_blocks.h"

#include <malloc.h>

namespace workers {

void ReturnLargeBlocksWhenFreed() {
  constexpr int kThresholdBytes = 256 << 10;
  (void)::mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
}

}  // namespace workers
