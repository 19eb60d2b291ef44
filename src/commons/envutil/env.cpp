/*
 * Reads and writes the process environment under one reader-writer lock and converts values to
 * text, integers or booleans with a fallback. Every getter goes through Lookup and both setters
 * through Store, so the locking sits in those two functions alone.
 */
#include "commons/envutil/env.h"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "commons/strutil/integer.h"

namespace envutil {
namespace {

std::shared_mutex& EnvironmentMutex() {
  // Built on first use, so it is ready even for a caller that runs during static initialisation.
  static std::shared_mutex mutex;
  return mutex;
}

// A name that setenv takes: not empty, no "=", no NUL.
bool ValidName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

bool Store(std::string_view name, std::string_view value, bool overwrite) {
  // setenv reads C strings: a value with a NUL inside would be cut there without an error.
  if (!ValidName(name) || value.find('\0') != std::string_view::npos) return false;
  std::unique_lock lock(EnvironmentMutex());
  // Without `overwrite`, a variable that is already set is left alone and setenv still returns 0,
  // so SetIfUnset gives true.
  return setenv(std::string(name).c_str(), std::string(value).c_str(), overwrite ? 1 : 0) == 0;
}

}  // namespace

std::optional<std::string> Lookup(std::string_view name) {
  if (!ValidName(name)) return std::nullopt;
  std::shared_lock lock(EnvironmentMutex());
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  // Copied while the lock is held, since a later setenv may invalidate the pointer.
  return std::string(value);
}

std::string GetStringOrDefault(std::string_view name, std::string_view default_value) {
  auto value = Lookup(name);
  if (!value || value->empty()) return std::string(default_value);
  return *std::move(value);
}

std::int64_t GetIntOrDefault(std::string_view name, std::int64_t default_value) {
  const auto value = Lookup(name);
  if (!value || value->empty()) return default_value;
  const auto number = strutil::ParseInt(*value);
  return number ? *number : default_value;
}

bool GetBoolOrDefault(std::string_view name, bool default_value) {
  const auto value = Lookup(name);
  // No test for empty text is needed: it equals none of the words and reaches the default at the
  // end.
  if (!value) return default_value;
  for (const std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (*value == yes) return true;
  }
  for (const std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (*value == no) return false;
  }
  return default_value;
}

bool Set(std::string_view name, std::string_view value) { return Store(name, value, true); }

bool SetIfUnset(std::string_view name, std::string_view value) { return Store(name, value, false); }

}  // namespace envutil
