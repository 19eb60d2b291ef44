/*
 * Screens entry names lexically and quotes them for messages.
 */
#include "common/archiver/entry_path.h"

#include <fmt/format.h>

#include "commons/pathutil/path.h"

namespace archiver {

std::optional<std::string> PathInsideFolder(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::nullopt;
  std::string cleaned = pathutil::CleanPath(name);
  // The slash in "../" matters: "..data" is an ordinary name and passes.
  if (cleaned == ".." || cleaned.starts_with("../")) return std::nullopt;
  return cleaned;
}

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (const char ch : name) {
    // Unsigned, because where char is signed, UTF-8 bytes would be negative and count as below
    // 0x20.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += fmt::format("\\x{:02x}", byte);
    } else {
      quoted += ch;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace archiver
