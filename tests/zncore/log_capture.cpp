/*
 * Points standard output at an in-memory file while a piece of code runs, restores it, and splits
 * what was written into lines, parsed as JSON where possible. A second function turns those
 * entries into short texts that tests can compare.
 */
#include "log_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace scanningtest {

std::vector<nlohmann::json> CaptureLog(const std::function<void()>& body) {
  // Text buffered earlier must go to the real output first, or it would end up in the capture.
  std::fflush(stdout);
  const int capture = ::memfd_create("scanning-log", MFD_CLOEXEC);
  const int saved = ::dup(STDOUT_FILENO);
  if (capture < 0 || saved < 0 || ::dup2(capture, STDOUT_FILENO) < 0) {
    throw std::runtime_error("cannot redirect standard output");
  }
  body();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  std::string text;
  char chunk[65536];
  off_t offset = 0;
  // Writing has left the file's own position at the end, so reading goes by an explicit offset
  // from 0.
  for (ssize_t got; (got = ::pread(capture, chunk, sizeof chunk, offset)) > 0; offset += got) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(capture);

  std::vector<nlohmann::json> lines;
  std::istringstream stream(text);
  for (std::string raw; std::getline(stream, raw);) {
    nlohmann::json entry = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
    lines.push_back(entry.is_object() ? std::move(entry) : nlohmann::json(raw));
  }
  return lines;
}

std::vector<std::string> LinesAt(const std::vector<nlohmann::json>& lines, const std::string& level,
                                 const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  for (const nlohmann::json& line : lines) {
    // Lines kept as plain strings have no level and are skipped.
    if (!line.is_object() || line.value("level", "") != level) continue;
    std::string text = line.value("msg", "");
    for (const std::string& field : fields) {
      if (!line.contains(field)) continue;
      const nlohmann::json& value = line[field];
      text += " " + field + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace scanningtest
