#pragma once

// What the process-wide logger wrote while a piece of code ran, each line read
// back as a structured log line (the capture itself is the shared harness's).

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vx8importer::testing {

struct LogLine {
  std::string level;
  std::string msg;
  nlohmann::json entry;  // the whole line: level, time, caller, message, fields
  std::string raw;
};

// Runs `body` and returns the lines logged meanwhile, in order. A line that is
// not a JSON object is returned with only `raw` set.
std::vector<LogLine> CaptureLog(const std::function<void()>& body);

// "level msg" per line, the form most assertions compare against.
std::vector<std::string> LevelsAndMessages(const std::vector<LogLine>& lines);

// Every line's raw text, for "never appears in the log" checks and failure output.
std::string AllText(const std::vector<LogLine>& lines);

}  // namespace vx8importer::testing
