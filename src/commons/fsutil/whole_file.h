#pragma once

// Small files read whole: the backup's metadata, the installation's
// properties file, ".env". Each caller gives the most bytes a real file of
// its kind could hold, so a hostile or broken file never decides how much
// memory the tool takes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "errors/error.h"

namespace fsutil {

// The cause of every error for a file longer than its reader's limit.
inline const errors::Error ErrFileTooLarge("fsutil: file too large");

// The text of the error for a file of `size` bytes, more than its reader takes.
using TooLargeText = std::function<std::string(std::uint64_t size)>;

// The file's bytes, when it holds at most `limit` of them. A longer file
// fails before it is read (or, when it grows or has no size, as soon as the
// reading passes the limit) with `too_large(size)` wrapping ErrFileTooLarge.
// Fails with "open <path>: <reason>" or "read <path>: <reason>"
// (fsutil::SystemError) when the system does.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t limit, const TooLargeText& too_large);

// The usual text of a too-large error: "<path>: file too large: N bytes, the
// limit is M bytes".
TooLargeText FileTooLargeText(const std::string& path, std::size_t limit);

}  // namespace fsutil
