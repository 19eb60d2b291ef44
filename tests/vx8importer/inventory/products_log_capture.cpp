/*
 * Parses each raw line captured while a callback runs, then flattens the results into text that
 * assertions can match.
 */
#include "products_log_capture.h"

#include "log_capture.h"

namespace vx8importer::testing {

std::vector<LogLine> CaptureLog(const std::function<void()>& body) {
  std::vector<LogLine> lines;
  for (std::string& raw : testsupport::CaptureLogLines(body)) {
    LogLine line;
    // Malformed text gives a discarded value instead of throwing, and is_object() rejects that as
    // it does an array.
    auto entry = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
    if (entry.is_object()) {
      line.level = entry.value("level", "");
      line.msg = entry.value("msg", "");
      // Moved only after level and msg are read from it.
      line.entry = std::move(entry);
    }
    line.raw = std::move(raw);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> LevelsAndMessages(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  // A line that was not a JSON object becomes a single space here, so positions still match.
  for (const LogLine& line : lines) out.push_back(line.level + " " + line.msg);
  return out;
}

std::string AllText(const std::vector<LogLine>& lines) {
  std::string out;
  for (const LogLine& line : lines) out += line.raw + "\n";
  return out;
}

}  // namespace vx8importer::testing
