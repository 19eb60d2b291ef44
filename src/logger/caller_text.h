#pragma once

// How a log line names the code that logged it.

#include <source_location>
#include <string>

namespace logger {

// "folder/file.cpp:12": the source file's last folder, its name and the line.
std::string ShortCaller(const std::source_location& caller);

// "/full/path/folder/file.cpp:12".
std::string FullCaller(const std::source_location& caller);

}  // namespace logger
