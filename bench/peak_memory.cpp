/*
 * Picks two figures out of the kernel's status text for this process, and resets the peak through
 * a second proc file.
 */
#include "peak_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

MemoryReading ReadMemory() {
  MemoryReading reading;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key;
    std::int64_t kib = -1;
    fields >> key >> kib;
    if (key == "VmRSS:") reading.rss_kib = kib;
    if (key == "VmHWM:") reading.peak_kib = kib;
  }
  return reading;
}

bool RestartPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The text is still buffered until here, so a refusal by the kernel shows only after closing.
  clear.close();
  return static_cast<bool>(clear);
}

}  // namespace bench
