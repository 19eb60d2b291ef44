/*
 * Runs a local HTTP server whose handler shares the status, body and path list with the test
 * thread under one mutex, and turns captured child output into JSON objects.
 */
#include "reload_test_support.h"

#include "child_process.h"

namespace reloadtest {

TraceLogConsole::TraceLogConsole() {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    paths_.push_back(req.path);
    res.status = status_;
    // A plain-text content type: the body is read as JSON whatever it says.
    res.set_content(body_, "text/plain");
  });
}

void TraceLogConsole::Answer(int status, std::string body) {
  std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
}

std::vector<std::string> TraceLogConsole::Paths() {
  std::lock_guard lock(mutex_);
  return paths_;
}

std::vector<nlohmann::ordered_json> JsonLines(const std::string& text) {
  std::vector<nlohmann::ordered_json> lines;
  for (const auto& line : loggertest::Lines(text)) {
    // The false argument turns exceptions off, so text that does not parse comes back discarded
    // and is skipped, as is a bare number or array.
    auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) lines.push_back(std::move(parsed));
  }
  return lines;
}

}  // namespace reloadtest
