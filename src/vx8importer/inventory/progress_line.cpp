#include "vx8importer/inventory/progress_line.h"

#include <unistd.h>

#include <string>

namespace vx8importer {

ProgressLine TerminalProgressLine() {
  if (::isatty(STDERR_FILENO) != 1) return {};
  return [](std::string_view text) {
    std::string line = "\r";
    line += text;
    line += "\x1b[K";
    // One write, so the line never shows half drawn; a failed write only
    // loses a redraw.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  };
}

}  // namespace vx8importer
