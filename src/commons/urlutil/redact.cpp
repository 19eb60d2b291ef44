#include "commons/urlutil/redact.h"

#include <algorithm>

namespace urlutil {

std::string Redacted(std::string_view url) {
  const std::size_t slashes = url.find("//");
  const std::size_t authority = slashes == std::string_view::npos ? 0 : slashes + 2;
  // Erring towards masking too much: a path holding "@" after a port is
  // masked from the port on, which only an error text ever shows.
  const std::size_t end = std::min(url.find_first_of("?#", authority), url.size());
  const std::size_t at = url.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(url);
  const std::size_t colon = url.substr(0, at).find(':', authority);
  if (colon == std::string_view::npos) return std::string(url);
  std::string shown(url.substr(0, colon + 1));
  shown += "xxxxx";
  shown += url.substr(at);
  return shown;
}

}  // namespace urlutil
