#pragma once

#include <string_view>

#include "errors/error.h"

namespace archiver {

// A failed file-system call as "<operation> <path>: <reason>", for example
// "open out/data/settings.json: Permission denied".
errors::Error SystemError(std::string_view operation, std::string_view path, int errnum);

}  // namespace archiver
