#pragma once

// Captures what the process-wide logger writes to standard output while a
// piece of code runs, one parsed JSON line per entry.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace scanningtest {

// Runs `body` and returns the lines logged meanwhile, in order; a line that is
// not JSON is returned as a string.
std::vector<nlohmann::json> CaptureLog(const std::function<void()>& body);

// The lines of one level, as "<msg>" or "<msg> <field>=<value> ..." for the listed fields.
std::vector<std::string> LinesAt(const std::vector<nlohmann::json>& lines, const std::string& level,
                                 const std::vector<std::string>& fields = {});

}  // namespace scanningtest
