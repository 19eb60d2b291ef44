// The ".env" file, parsed only: nothing is put into this process's environment.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "initialize/dotenv.h"

namespace {

// Accepts an ASCII letter or underscore followed by letters, digits, underscores or dots: "A.1"
// passes, while "1A", ".A" and the empty string do not.
bool IsName(std::string_view name) {
  const auto start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !start(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!start(c) && !(c >= '0' && c <= '9') && c != '.') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = initialize::ParseDotenv(text);
  if (!entries) {
    // A rejected text is a normal outcome, but its message must begin with "line ".
    fuzz::Require(entries.error().message().starts_with("line "), "a .env error does not name the line");
    return 0;
  }
  std::set<std::string, std::less<>> names;
  for (const auto& [name, value] : *entries) {
    fuzz::Require(IsName(name), "an entry's name is not a variable name");
    // insert reports false for a name already in the set, so the parser has to settle repeated
    // names before it returns its entries.
    fuzz::Require(names.insert(name).second, "a name comes twice");
  }
  return 0;
}
