#pragma once

// A reader of key=value properties files, as the installation writes them:
// one "key=value" a line, "#" or "!" comment lines, blank lines ignored. White
// space around the key and before the value is dropped; the rest of the line
// is the value, as written. A later line for the same key wins. A reference
// "${NAME}" inside a value is replaced by NAME's value from the same file (its
// own references expanded too) or, where the file lacks NAME, from the
// process environment.
//
// Error texts name the file, the line and the key, never a value: these
// files hold passwords.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace app {

class Properties {
 public:
  std::optional<std::string> Get(std::string_view key) const;

 private:
  friend Result<Properties> ParseProperties(std::string_view text, std::string_view source);
  std::map<std::string, std::string, std::less<>> values_;
};

// Parses and expands `text`; `source` names it in error texts.
Result<Properties> ParseProperties(std::string_view text, std::string_view source);

// A database properties file is a few lines; far more is not one.
inline constexpr std::size_t kMaxPropertiesBytes = 1024 * 1024;

// Reads the file as UTF-8 text, then as ParseProperties. A file over
// kMaxPropertiesBytes fails with "<path>: file too large: N bytes, the limit
// is M bytes" before it is read.
Result<Properties> LoadPropertiesFile(const std::filesystem::path& path);

}  // namespace app
