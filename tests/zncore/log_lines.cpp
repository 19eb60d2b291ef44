/*
 * Gets the raw log lines from the shared capture helper and parses them, keeping a line that is
 * not a JSON object as a string. The entries of one level can then be turned into short texts for
 * comparison.
 */
#include "log_lines.h"

#include "log_capture.h"

namespace scanningtest {

std::vector<nlohmann::json> CaptureLog(const std::function<void()>& body) {
  std::vector<nlohmann::json> lines;
  for (const std::string& raw : testsupport::CaptureLogLines(body)) {
    nlohmann::json entry = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
    lines.push_back(entry.is_object() ? std::move(entry) : nlohmann::json(raw));
  }
  return lines;
}

std::vector<std::string> LinesAt(const std::vector<nlohmann::json>& lines, const std::string& level,
                                 const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  for (const nlohmann::json& line : lines) {
    if (!line.is_object() || line.value("level", "") != level) continue;
    std::string text = line.value("msg", "");
    for (const std::string& field : fields) {
      // A field the entry lacks is left out of the text, not shown as empty.
      if (!line.contains(field)) continue;
      const nlohmann::json& value = line[field];
      text += " " + field + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace scanningtest
