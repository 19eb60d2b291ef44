/*
 * Cleans a path in one pass, using a vector as a stack: names are pushed and ".." pops the latest
 * one. The file system is not asked, so a symbolic link before ".." is not resolved. JoinPath only
 * glues the texts together and leaves the rest to CleanPath.
 */
#include "commons/pathutil/path.h"

#include <vector>

namespace pathutil {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  // ".." elements that could not be resolved against an earlier element; only
  // a relative path keeps them, at its start.
  std::size_t leading_parents = 0;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // "a/../../b" pops "a", counts one leading parent and gives "../b"; "/a/../../b" drops the
      // second ".." and gives "/b".
      if (!kept.empty()) {
        kept.pop_back();
      } else if (!rooted) {
        ++leading_parents;
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < leading_parents; ++i) {
    if (!cleaned.empty() && cleaned.back() != '/') cleaned += '/';
    cleaned += "..";
  }
  for (std::string_view element : kept) {
    if (!cleaned.empty() && cleaned.back() != '/') cleaned += '/';
    cleaned += element;
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string JoinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += element;
  }
  // Tested here because CleanPath would turn the empty text into ".".
  return joined.empty() ? "" : CleanPath(joined);
}

}  // namespace pathutil
