#pragma once

// Where an archive entry lands inside the output folder. Entry names come
// from the archive, so they are outside input: they are cleaned lexically,
// with "/" as the separator whatever the host, and refused when they would
// leave the folder.

#include <optional>
#include <string>
#include <string_view>

namespace archiver {

// The cleaned path (pathutil::CleanPath) of entry `name` relative to the
// output folder, "." for the folder itself, or nullopt when the name is
// absolute or climbs out of the folder. The result never holds "." or ".."
// elements otherwise.
std::optional<std::string> PathInsideFolder(std::string_view name);

// `name` in double quotes with control characters, quotes and backslashes
// escaped, so that a hostile entry name cannot forge lines in a log.
std::string QuoteName(std::string_view name);

}  // namespace archiver
