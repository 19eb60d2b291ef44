/*
 * Runs a callback with file descriptor 1 pointed at a memory file, then splits what arrived there
 * into lines. Both std::cout and C stdio end at that descriptor, so both buffers are flushed
 * before each switch, or text would land on the wrong side.
 */
#include "log_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::vector<std::string> CaptureLogLines(const std::function<void()>& body) {
  std::cout.flush();
  std::fflush(stdout);
  const int capture = ::memfd_create("captured-log", MFD_CLOEXEC);
  const int saved = ::dup(STDOUT_FILENO);
  if (capture < 0 || saved < 0 || ::dup2(capture, STDOUT_FILENO) < 0) {
    throw std::runtime_error("cannot point standard output at the log capture");
  }
  struct Restore {
    int saved;
    ~Restore() {
      std::cout.flush();
      std::fflush(stdout);
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
    }
  };
  {
    // Leaving this block restores standard output even when body throws, and flushes the last text
    // before it is read below.
    const Restore restore{saved};
    body();
  }

  std::string text;
  char chunk[65536];
  // pread counts from its own offset, as the file's shared one stands after the last write.
  off_t offset = 0;
  for (ssize_t got; (got = ::pread(capture, chunk, sizeof chunk, offset)) > 0; offset += got) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(capture);

  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(std::move(line));
  return lines;
}

}  // namespace testsupport
