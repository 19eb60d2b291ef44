#pragma once

// Small files read whole: the backup's metadata, the installation's
// properties file.

#include <string>

#include "errors/error.h"

namespace fsutil {

// The file's bytes. Fails with "open <path>: <reason>" or "read <path>:
// <reason>" (fsutil::SystemError).
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace fsutil
