#pragma once

// The process-wide logger's lines written while a piece of code runs, parsed,
// and picked out by level.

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
