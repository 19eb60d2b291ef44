/*
 * Throws a range of exceptions and checks which error kind and which message CaughtException makes
 * of each. The table pairs a thrower with its expected kind and text, and several throwers carry
 * "secret-input", which must not reach the message.
 */
#include "errors/caught.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace {

errors::Error Caught(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    // CaughtException takes no argument and works on the exception being handled, so it has to be
    // called inside the handler.
    return errors::CaughtException();
  }
  ADD_FAILURE() << "nothing was thrown";
  return errors::Error("nothing thrown");
}

TEST(CaughtExceptionTest, NamesTheKindAndNeverQuotesTheExceptionsText) {
  const struct {
    const char* name;
    std::function<void()> thrower;
    const errors::Error& kind;
    const char* message;
  } cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, errors::ErrOutOfMemory, "out of memory"},
      {"array too long", [] { throw std::bad_array_new_length(); }, errors::ErrOutOfMemory, "out of memory"},
      {"thread refused",
       [] { throw std::system_error(std::error_code(EAGAIN, std::generic_category()), "secret-input"); },
       errors::ErrResourceRefused, "the system refused a resource: Resource temporarily unavailable"},
      {"a throwing file system call",
       [] {
         // filesystem_error derives from std::system_error, yet it is expected as an unexpected
         // failure and not as a refused resource.
         throw std::filesystem::filesystem_error("secret-input", std::error_code(ENOENT, std::generic_category()));
       },
       errors::ErrUnexpectedException, "an unexpected internal failure"},
      {"library error quoting its input", [] { throw std::runtime_error("bad value \"secret-input\""); },
       errors::ErrUnexpectedException, "an unexpected internal failure"},
      {"not a std::exception", [] { throw 42; }, errors::ErrUnexpectedException, "an unexpected internal failure"},
  };
  for (const auto& c : cases) {
    const errors::Error error = Caught(c.thrower);
    EXPECT_TRUE(errors::Is(error, c.kind)) << c.name;
    // Equality of the whole text, so any quoted input would fail here.
    EXPECT_EQ(error.message(), c.message) << c.name;
  }
}

}  // namespace
