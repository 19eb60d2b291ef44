/*
 * Turns an errno value into an error carrying strerror's text, the operation and the path.
 */
#include "common/archiver/system_error.h"

#include <cstring>

#include <fmt/format.h>

namespace archiver {

errors::Error SystemError(std::string_view operation, std::string_view path, int errnum) {
  return errors::Error(fmt::format("{} {}: {}", operation, path, std::strerror(errnum)));
}

}  // namespace archiver
