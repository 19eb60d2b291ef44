#pragma once

// A failed system call on a file or folder as an error value:
// "<operation> <path>: <reason>", for example
// "open out/data/settings.json: Permission denied". A file or folder that
// does not exist (ENOENT) gives an error of the not-found kind
// (errors::IsNotFound), which callers may tell apart from other failures.

#include <string_view>

#include "errors/error.h"

namespace fsutil {

// `errnum` is the errno value the call left.
errors::Error SystemError(std::string_view operation, std::string_view path, int errnum);

}  // namespace fsutil
