// The installation's database properties file: key=value lines with
// ${...} references.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/properties.h"
#include "fuzz/require.h"

namespace {

// "<file>:<line>: ..." with a line number counted from 1.
bool NamesFileAndLine(std::string_view message, std::string_view file) {
  // The prefix test comes first because substr throws when its start lies past the end of the
  // message.
  if (!message.starts_with(file) || !message.substr(file.size()).starts_with(':')) return false;
  message.remove_prefix(file.size() + 1);
  const std::size_t digits = message.find_first_not_of("0123456789");
  // For "mongod.properties:12: x" the rest is "12: x", so digits is 2 and message[2] is the colon.
  // Zero means no number, npos means nothing follows it, and a leading 0 is refused.
  return digits != 0 && digits != std::string_view::npos && message[0] != '0' && message[digits] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto properties = app::ParseProperties(text, "mongod.properties");
  if (!properties) {
    fuzz::Require(NamesFileAndLine(properties.error().message(), "mongod.properties"),
                  "a properties error does not name the file and the line");
    return 0;
  }
  (void)properties->Get("MONGOD_ADMIN_PASSWORD");
  return 0;
}
