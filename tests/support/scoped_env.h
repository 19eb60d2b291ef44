#pragma once

// Sets an environment variable for one scope and puts back what was there
// (a value, or nothing) when the scope ends.

#include <optional>
#include <string>

namespace testsupport {

class ScopedEnv {
 public:
  // `value` nullopt unsets the variable. `changed`, when given, runs after
  // each change (tzset, for TZ).
  ScopedEnv(std::string name, const std::optional<std::string>& value, void (*changed)() = nullptr);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
  void (*changed_)();
};

}  // namespace testsupport
