#include "common/archiver/entry_path.h"

#include <vector>

#include <fmt/format.h>

namespace archiver {

std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> elements;
  std::size_t leading_parents = 0;  // ".." elements a relative path keeps
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element != "..") {
      elements.push_back(element);
    } else if (elements.size() > leading_parents) {
      elements.pop_back();
    } else if (!rooted) {
      elements.push_back(element);
      ++leading_parents;
    }
  }
  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::optional<std::string> PathInsideFolder(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::nullopt;
  std::string cleaned = CleanPath(name);
  if (cleaned == ".." || cleaned.starts_with("../")) return std::nullopt;
  return cleaned;
}

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (const char ch : name) {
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
