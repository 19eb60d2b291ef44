/*
 * Runs a callback with the process's standard output sent to an in-memory file, then parses each
 * line written there as a JSON log entry. The switch is made on the file descriptor, so iostream
 * and stdio output are both caught. The text helpers turn the captured lines into strings for
 * comparisons and failure messages.
 */
#include "products_log_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace vx8importer::testing {

std::vector<LogLine> CaptureLog(const std::function<void()>& body) {
  std::cout.flush();
  std::fflush(stdout);
  const int capture = ::memfd_create("captured-log", MFD_CLOEXEC);
  const int saved = ::dup(STDOUT_FILENO);
  if (capture < 0 || saved < 0 || ::dup2(capture, STDOUT_FILENO) < 0) {
    throw std::runtime_error("cannot redirect standard output");
  }
  body();
  // Text still buffered must reach the capture before the descriptor is switched back, or it would
  // land in the real output.
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  std::string text;
  char chunk[65536];
  ssize_t got;
  off_t offset = 0;
  // Reading by explicit offset is needed because writing left the file's own position at its end.
  while ((got = ::pread(capture, chunk, sizeof chunk, offset)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
  ::close(capture);

  std::vector<LogLine> lines;
  std::istringstream stream(text);
  for (std::string raw; std::getline(stream, raw);) {
    LogLine line{.raw = raw};
    auto entry = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
    // A line that is not a JSON object keeps only its raw text, so it still shows in AllText.
    if (entry.is_object()) {
      line.level = entry.value("level", "");
      line.msg = entry.value("msg", "");
      line.entry = std::move(entry);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> LevelsAndMessages(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& line : lines) out.push_back(line.level + " " + line.msg);
  return out;
}

std::string AllText(const std::vector<LogLine>& lines) {
  std::string out;
  for (const LogLine& line : lines) out += line.raw + "\n";
  return out;
}

}  // namespace vx8importer::testing
