#pragma once

// This process's resident memory, from /proc/self/status, and a way to
// restart its high-water mark so that a peak covers one stretch of work
// rather than everything since the process began.

#include <cstdint>

namespace bench {

struct MemoryReading {
  std::int64_t rss_kib = -1;   // VmRSS; -1 when unreadable
  std::int64_t peak_kib = -1;  // VmHWM
};

MemoryReading ReadMemory();

// Sets the high-water mark back to the current resident size (Linux 4.0+).
// False when the kernel refuses; the peak then counts from process start.
bool RestartPeakMemory();

}  // namespace bench
