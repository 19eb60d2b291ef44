#pragma once

// What a run leaves to look at besides the stores: the importer's JSON log
// lines and the requests the setup service recorded.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "errors/error.h"

namespace e2e {

// One JSON log line: {"level": ..., "ts": ..., "caller": ..., "msg": ..., fields...}.
struct LogLine {
  std::string level;
  std::string msg;
  nlohmann::json line;  // the whole object, fields included
};

// The JSON objects among `output`'s lines; other lines are passed over.
std::vector<LogLine> ParseLogLines(const std::string& output);

// The first line with message `msg`, or nullptr.
const LogLine* FindLogLine(const std::vector<LogLine>& lines, const std::string& msg);

// One request as the console stand-in's setup service records it.
struct RecordedSetupRequest {
  std::string method;
  std::string path;
  std::string body;
};

// The requests recorded in `folder` (request-0001.json, ...), oldest first;
// none when the folder does not exist.
Result<std::vector<RecordedSetupRequest>> ReadSetupRequests(const std::string& folder);

}  // namespace e2e
