/*
 * Turns what a run leaves behind, its log text and its recorded request files, into plain structs
 * for tests to assert on. Both readers parse without exceptions but differ in strictness: a log
 * line that is no JSON object is dropped, while such a request file fails the whole read.
 */
#include "run_records.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

std::vector<LogLine> ParseLogLines(const std::string& output) {
  std::vector<LogLine> lines;
  std::istringstream stream(output);
  for (std::string text; std::getline(stream, text);) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("msg")) continue;
    // value() falls back to "" for an absent level, but throws when the field is there and not a
    // string.
    lines.push_back({json.value("level", ""), json.value("msg", ""), json});
  }
  return lines;
}

const LogLine* FindLogLine(const std::vector<LogLine>& lines, const std::string& msg) {
  const auto found = std::find_if(lines.begin(), lines.end(), [&](const LogLine& line) { return line.msg == msg; });
  // Points into `lines`, so it holds only while that vector is alive and unchanged.
  return found == lines.end() ? nullptr : &*found;
}

Result<std::vector<RecordedSetupRequest>> ReadSetupRequests(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("request-") && name.ends_with(".json")) files.push_back(entry.path());
  }
  // A missing folder gave the loop nothing to visit, and reads as no requests.
  if (error && error != std::errc::no_such_file_or_directory) return Fail("list " + folder + ": " + error.message());
  // Directory order is unspecified; zero-padded names sort by number, request-0002 before
  // request-0010.
  std::sort(files.begin(), files.end());
  std::vector<RecordedSetupRequest> requests;
  for (const auto& file : files) {
    std::ifstream in(file);
    auto record = nlohmann::json::parse(in, nullptr, false);
    if (!record.is_object()) return Fail("not a recorded request: " + file.string());
    requests.push_back({record.value("method", ""), record.value("path", ""), record.value("body", "")});
  }
  return requests;
}

}  // namespace e2e
