/*
 * Builds the error text with strerror and gives ENOENT alone a kind of its own, so callers need
 * not compare texts.
 */
#include "commons/fsutil/system_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace fsutil {

errors::Error SystemError(std::string_view operation, std::string_view path, int errnum) {
  const errors::Kind kind = errnum == ENOENT ? errors::Kind::kNotFound : errors::Kind::kNone;
  return errors::Error(fmt::format("{} {}: {}", operation, path, std::strerror(errnum)), kind);
}

}  // namespace fsutil
