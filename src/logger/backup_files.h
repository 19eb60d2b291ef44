#pragma once

// The names and handling of rotated log files: "app.log" rotated at
// 2025-01-02 03:04:05.678 becomes "app-2025-01-02T03-04-05.678.log", and
// "app-2025-01-02T03-04-05.678.log.gz" once compressed.

#include <chrono>
#include <string>
#include <vector>

#include "errors/error.h"

namespace logger {

struct LogFileName {
  std::string dir;   // "." for a bare file name
  std::string stem;  // "app"
  std::string ext;   // ".log", or "" when the name has none
};

LogFileName SplitLogFileName(const std::string& filename);

// The rotated file's name for a rotation at `time` (local time).
std::string BackupName(const LogFileName& name, std::chrono::system_clock::time_point time);

struct Backup {
  std::string path;
  std::chrono::system_clock::time_point time;  // of the rotation, read from the name
  bool compressed = false;
};

// The rotated files of `name` in its folder, newest first. Files whose names
// don't carry a rotation time are not ours and are left out.
std::vector<Backup> ListBackups(const LogFileName& name);

// Writes `source` gzip-compressed to `destination` with the same permissions.
// On failure nothing is left at `destination`.
Status GzipFile(const std::string& source, const std::string& destination);

}  // namespace logger
