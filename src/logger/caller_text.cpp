#include "logger/caller_text.h"

#include <string_view>

namespace logger {

std::string ShortCaller(const std::source_location& caller) {
  std::string_view path = caller.file_name();
  const auto last = path.rfind('/');
  if (last != std::string_view::npos && last > 0) {
    const auto before = path.rfind('/', last - 1);
    if (before != std::string_view::npos) path.remove_prefix(before + 1);
  }
  return std::string(path) + ":" + std::to_string(caller.line());
}

std::string FullCaller(const std::source_location& caller) {
  return std::string(caller.file_name()) + ":" + std::to_string(caller.line());
}

}  // namespace logger
