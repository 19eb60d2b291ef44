// The URL rules of the secure-connection settings: whether the source
// console's address and the target's device API URLs parse, their host and
// the port they name, that a parse error never shows a password, and that
// the device API URL built from a console address with a scheme is that
// scheme and host with just the port put after it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "vx8importer/settings/settings_url.h"

namespace {

constexpr std::string_view kPassword = "Pw4Fuzzing";

void RequirePortRules(const vx8importer::ParsedURL& url) {
  const std::string port = url.Port();
  fuzz::Require(port.find_first_not_of("0123456789") == std::string::npos, "a port holds more than digits");
  if (!port.empty()) fuzz::Require(url.Host.ends_with(":" + port), "a port is not the end of the host");
}

bool IsScheme(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return !text.empty() && letter(text[0]) && std::ranges::all_of(text, [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// For a `server_url` that parses: when it starts with a scheme and "://".
void RequireDeviceApiUrlRules(std::string_view server_url) {
  const std::size_t authority = server_url.find("://");
  if (authority == std::string_view::npos || !IsScheme(server_url.substr(0, authority))) return;
  const std::string address = vx8importer::DeviceApiAddress(server_url);
  fuzz::Require(address.find_first_of("/?#@", authority + 3) == std::string::npos,
                "a device API address keeps a path, query, fragment or user");
  auto device_url = vx8importer::ParseURL(address + ":8443");
  fuzz::Require(device_url.has_value(), "a device API URL does not parse");
  fuzz::Require(device_url->Port() == "8443", "a device API URL names another port than its own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  if (auto url = vx8importer::ParseURL(raw)) {
    RequirePortRules(*url);
    RequireDeviceApiUrlRules(raw);
  }
  (void)vx8importer::DeviceApiAddress(raw);

  // Whatever follows it, the password stays in the user information, since
  // the host starts only after the last "@" of the authority.
  const std::string with_password = "https://user:" + std::string(kPassword) + "@" + std::string(raw);
  auto url = vx8importer::ParseURL(with_password);
  if (url) {
    RequirePortRules(*url);
  } else if (raw.find(kPassword) == std::string_view::npos) {
    fuzz::Require(url.error().message().find(kPassword) == std::string::npos, "a parse error shows the password");
  }
  return 0;
}
