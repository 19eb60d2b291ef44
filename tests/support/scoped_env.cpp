/*
 * Changes an environment variable on construction and restores its saved state on destruction.
 */
#include "scoped_env.h"

#include <cstdlib>
#include <utility>

namespace testsupport {
namespace {

void Put(const std::string& name, const std::optional<std::string>& value, void (*changed)()) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
  if (changed != nullptr) changed();
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value, void (*changed)())
    : name_(std::move(name)), changed_(changed) {
  // Copied before Put, since setenv may invalidate the pointer. An unset variable leaves saved_
  // empty, so the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  Put(name_, value, changed_);
}

ScopedEnv::~ScopedEnv() { Put(name_, saved_, changed_); }

}  // namespace testsupport
