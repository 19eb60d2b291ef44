#pragma once

// The little URL parsing the secure-connection settings need: whether a URL
// parses, its host (with any port) and the port it names. A URL parses by
// the rules of Go's net/url, which the source console's URLs were written
// against: no control character before any "#", well-formed percent-escapes,
// a scheme before the first ":" (so "://x" fails), no ":" in the first path
// segment of a URL without a scheme, a bracketed IPv6 host that is closed,
// only digits after the host's last ":", and host characters that a host name
// may hold. Everything else (query, opaque part, path) is taken as it comes.

#include <string>
#include <string_view>

#include "errors/error.h"

namespace vx8importer {

struct ParsedURL {
  // The authority's host with its port, percent-escapes decoded; "" for a URL
  // without an authority ("", "/path", "mailto:x").
  std::string Host;

  // The run of digits after the last ":" of the host when nothing but digits
  // follows it; "" when the host names no port (no such colon, a bracketed
  // IPv6 host without a port, a bare colon at the end).
  std::string Port() const;
};

// Fails with `parse "<url>": <reason>`; a password in the URL's user
// information is shown as "xxxxx".
Result<ParsedURL> ParseURL(std::string_view raw);

// What both device API URLs start with, before ":" and their port: the
// scheme and host of the console's `serverUrl` ("https://vx8.example.com"
// from "https://user@vx8.example.com:8443/console/?x#y"), since a device
// cannot use a URL with a second port or a path before the port. A
// `serverUrl` without a scheme ("vx8.example.com/") is taken as written, less
// its trailing "/".
std::string DeviceApiAddress(std::string_view server_url);

}  // namespace vx8importer
