#pragma once

// Collects what the process-wide logger writes to standard output while a
// piece of code runs (the logger's state before its first configuration, as
// in every test binary that does not configure it): standard output points
// at an in-memory file meanwhile.
//
//   std::vector<std::string> lines = testsupport::CaptureLogLines([&] { repo.InsertOne(device); });
//   auto line = nlohmann::json::parse(lines.at(0));   // {"level":"error","msg":...,"error":...}

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The lines written to standard output while `body` ran, in order, without
// their line breaks.
std::vector<std::string> CaptureLogLines(const std::function<void()>& body);

}  // namespace testsupport
