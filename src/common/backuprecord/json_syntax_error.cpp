/*
 * Words a parse failure from two numbers; a position equal to the size is still a syntax error.
 */
#include "common/backuprecord/json_syntax_error.h"

#include <fmt/format.h>

namespace backuprecord {

std::string JsonSyntaxError(std::size_t position, std::size_t input_size) {
  if (position > input_size) return "unexpected end of JSON input";
  return fmt::format("invalid JSON: syntax error at byte {}", position);
}

}  // namespace backuprecord
