#include "vx8importer/settings/settings_url.h"

#include <algorithm>
#include <cstdint>
#include <expected>

#include <fmt/format.h>

#include "commons/urlutil/redact.h"

namespace vx8importer {
namespace {

// Why a URL does not parse, before the URL itself is put in front.
using Step = std::expected<std::string, std::string>;

// The parts of a URL whose percent-escapes are checked differently.
enum class Part { kHost, kZone, kPath, kUserPassword, kFragment };

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::uint8_t Unhex(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return static_cast<std::uint8_t>(c - 'A' + 10);
}

bool IsAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether an ASCII byte is one a host name may not hold as it is: everything
// but letters, digits, the sub-delimiters, ":" and "[]" of the port and IPv6
// forms, "<>\"" and the unreserved marks.
bool HostMustEscape(unsigned char c) {
  if (IsAlnum(c)) return false;
  return std::string_view("!$&'()*+,;=:[]<>\"-_.~").find(static_cast<char>(c)) == std::string_view::npos;
}

// Text in double quotes, escaped the way Go's %q writes it, so an error shows
// exactly which bytes were there.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\x{:02x}", byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++i;
      continue;
    }
    // A UTF-8 sequence: kept when well-formed and printable, else escaped.
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 0;
    char32_t rune = length == 4 ? byte & 0x07u : length == 3 ? byte & 0x0fu : byte & 0x1fu;
    bool well_formed = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      well_formed = (next & 0xc0) == 0x80;
      rune = (rune << 6) | (next & 0x3fu);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    well_formed = well_formed && rune >= smallest && rune <= 0x10ffff && !(rune >= 0xd800 && rune <= 0xdfff);
    if (!well_formed) {
      out += fmt::format("\\x{:02x}", byte);
      ++i;
      continue;
    }
    const bool control = rune <= 0x9f || rune == 0xad || rune == 0x2028 || rune == 0x2029 || rune == 0xfeff;
    if (control) {
      out += rune < 0x10000 ? fmt::format("\\u{:04x}", static_cast<std::uint32_t>(rune))
                            : fmt::format("\\U{:08x}", static_cast<std::uint32_t>(rune));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

std::string EscapeError(std::string_view escape) { return "invalid URL escape " + Quote(escape); }

// Checks the percent-escapes (and, in a host, the characters) of one part
// and returns it decoded.
Step Unescape(std::string_view text, Part part) {
  const bool host = part == Part::kHost || part == Part::kZone;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) {
        return std::unexpected(EscapeError(text.substr(i, 3)));
      }
      const std::string_view escape = text.substr(i, 3);
      // A host may escape only bytes beyond ASCII; "%25" introduces an IPv6
      // zone, whose escapes may only stand for bytes a host may hold (or a blank).
      if (part == Part::kHost && Unhex(text[i + 1]) < 8 && escape != "%25") {
        return std::unexpected(EscapeError(escape));
      }
      if (part == Part::kZone) {
        const auto value = static_cast<unsigned char>(Unhex(text[i + 1]) << 4 | Unhex(text[i + 2]));
        if (escape != "%25" && value != ' ' && HostMustEscape(value)) {
          return std::unexpected(EscapeError(escape));
        }
      }
      i += 3;
      continue;
    }
    if (host && c < 0x80 && HostMustEscape(c)) {
      return std::unexpected("invalid character " + Quote(text.substr(i, 1)) + " in host name");
    }
    ++i;
  }
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      decoded += static_cast<char>(Unhex(text[i + 1]) << 4 | Unhex(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// "" or ":" followed by digits only.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Step InvalidPort(std::string_view colon_port) {
  return std::unexpected("invalid port " + Quote(colon_port) + " after host");
}

Step ParseHost(std::string_view host) {
  if (host.starts_with('[')) {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) return std::unexpected(std::string("missing ']' in host"));
    if (!ValidOptionalPort(host.substr(close + 1))) return InvalidPort(host.substr(close + 1));
    if (const std::size_t zone = host.substr(0, close).find("%25"); zone != std::string_view::npos) {
      Step address = Unescape(host.substr(0, zone), Part::kHost);
      if (!address) return address;
      Step zone_id = Unescape(host.substr(zone, close - zone), Part::kZone);
      if (!zone_id) return zone_id;
      Step rest = Unescape(host.substr(close), Part::kHost);
      if (!rest) return rest;
      return *address + *zone_id + *rest;
    }
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!ValidOptionalPort(host.substr(colon))) return InvalidPort(host.substr(colon));
  }
  return Unescape(host, Part::kHost);
}

bool ValidUserinfo(std::string_view userinfo) {
  return std::all_of(userinfo.begin(), userinfo.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return IsAlnum(byte) || std::string_view("-._:~!$&'()*+,;=%@").find(c) != std::string_view::npos;
  });
}

Step ParseAuthority(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  Step host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host || at == std::string_view::npos) return host;
  // The user information may hold a password: its faults are named without
  // quoting any of it.
  const std::string_view userinfo = authority.substr(0, at);
  const std::size_t colon = userinfo.find(':');
  const bool valid = ValidUserinfo(userinfo) && Unescape(userinfo.substr(0, colon), Part::kUserPassword) &&
                     (colon == std::string_view::npos || Unescape(userinfo.substr(colon + 1), Part::kUserPassword));
  if (!valid) return std::unexpected(std::string("net/url: invalid userinfo"));
  return host;
}

Step Scheme(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::string();
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::unexpected(std::string("missing protocol scheme"));
      return std::string(raw.substr(0, i));
    }
    return std::string();
  }
  return std::string();
}

// The URL without its fragment: its host, or why it does not parse.
Step ParseReference(std::string_view raw) {
  if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return std::unexpected(std::string("net/url: invalid control character in URL"));
  }
  if (raw == "*") return std::string();
  Step scheme = Scheme(raw);
  if (!scheme) return scheme;
  std::string_view rest = scheme->empty() ? raw : raw.substr(scheme->size() + 1);

  // A lone "?" at the end asks for an empty query; otherwise the query starts
  // at the first "?". Queries are taken as they come.
  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    rest.remove_suffix(1);
  } else {
    rest = rest.substr(0, rest.find('?'));
  }

  if (!rest.starts_with('/')) {
    if (!scheme->empty()) return std::string();  // opaque: "mailto:x", "host:8080"
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return std::unexpected(std::string("first path segment in URL cannot contain colon"));
    }
  }

  std::string host;
  if ((!scheme->empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    const std::size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    Step parsed = ParseAuthority(authority);
    if (!parsed) return parsed;
    host = std::move(*parsed);
  }
  if (Step path = Unescape(rest, Part::kPath); !path) return path;
  return host;
}

errors::Error ParseError(std::string_view raw, const std::string& reason) {
  return errors::Error(fmt::format("parse {}: {}", Quote(urlutil::Redacted(raw)), reason));
}

}  // namespace

std::string ParsedURL::Port() const {
  const std::size_t colon = Host.rfind(':');
  if (colon == std::string::npos || !ValidOptionalPort(std::string_view(Host).substr(colon))) return "";
  return Host.substr(colon + 1);
}

Result<ParsedURL> ParseURL(std::string_view raw) {
  const std::size_t hash = raw.find('#');
  const std::string_view reference = raw.substr(0, hash);
  Step host = ParseReference(reference);
  if (!host) return Fail(ParseError(reference, host.error()));
  if (hash != std::string_view::npos && hash + 1 < raw.size()) {
    if (Step fragment = Unescape(raw.substr(hash + 1), Part::kFragment); !fragment) {
      return Fail(ParseError(raw, fragment.error()));
    }
  }
  return ParsedURL{std::move(*host)};
}

std::string DeviceApiAddress(std::string_view server_url) {
  const Step scheme = Scheme(server_url);
  if (!scheme || scheme->empty() || !server_url.substr(scheme->size()).starts_with("://")) {
    while (server_url.ends_with('/')) server_url.remove_suffix(1);
    return std::string(server_url);
  }
  std::string_view host = server_url.substr(scheme->size() + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // The colons of a bracketed IPv6 host are not a port's; the bracket closes
  // at the host's last "]", as ParseURL takes it.
  const std::size_t port_colon = host.find(':', host.starts_with('[') ? std::min(host.rfind(']'), host.size()) : 0);
  return fmt::format("{}://{}", *scheme, host.substr(0, port_colon));
}

}  // namespace vx8importer
