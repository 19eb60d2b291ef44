/*
 * Exercises the envutil helpers against the real process environment, through the single variable
 * kName. Each table case calls Put before it reads, so no case depends on the one before. The last
 * value stays set after a test, so a new test must also begin with Put.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "commons/envutil/env.h"

namespace {

constexpr const char* kName = "VX8_ENVUTIL_TEST_VALUE";

// Sets or unsets the test variable for one case.
void Put(const std::optional<std::string>& value) {
  // nullopt removes the variable, while an empty string sets it to empty; the tests rely on that
  // difference.
  if (value) {
    setenv(kName, value->c_str(), 1);
  } else {
    unsetenv(kName);
  }
}

// Only unset and empty give the fallback; a single blank is returned as it is.
TEST(EnvUtil, StringFallsBackWhenUnsetOrEmpty) {
  const struct {
    std::optional<std::string> value;
    std::string expected;
  } cases[] = {{std::nullopt, "fallback"}, {"", "fallback"}, {" ", " "}, {"svc", "svc"}};
  for (const auto& c : cases) {
    Put(c.value);
    EXPECT_EQ(envutil::GetStringOrDefault(kName, "fallback"), c.expected) << c.value.value_or("<unset>");
  }
}

// The default 50 equals none of the numbers that parse, so getting 50 always means the text was
// refused.
TEST(EnvUtil, IntTakesOnlyAWholeSignedDecimal) {
  const struct {
    std::optional<std::string> value;
    std::int64_t expected;
  } cases[] = {
      {std::nullopt, 50}, {"", 50},         {"7", 7},   {"+7", 7},     {"-3", -3},
      {"007", 7},         {"12abc", 50},    {" 7", 50}, {"7 ", 50},    {"1.5", 50},
      {"+", 50},          {"+-1", 50},      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", 50},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    Put(c.value);
    EXPECT_EQ(envutil::GetIntOrDefault(kName, 50), c.expected) << c.value.value_or("<unset>");
  }
}

// Rows with a listed spelling use the opposite default, so they pass only if the text was really
// read. "yes" appears with both defaults to show that the default decides.
TEST(EnvUtil, BoolTakesOnlyTheListedSpellings) {
  const struct {
    std::optional<std::string> value;
    bool default_value;
    bool expected;
  } cases[] = {
      {"1", false, true},     {"t", false, true},     {"T", false, true},      {"TRUE", false, true},
      {"true", false, true},  {"True", false, true},  {"0", true, false},      {"f", true, false},
      {"F", true, false},     {"FALSE", true, false}, {"false", true, false},  {"False", true, false},
      {"yes", false, false},  {"yes", true, true},    {"tRuE", false, false},  {"", true, true},
      {std::nullopt, true, true}, {" 1", false, false},
  };
  for (const auto& c : cases) {
    Put(c.value);
    EXPECT_EQ(envutil::GetBoolOrDefault(kName, c.default_value), c.expected)
        << c.value.value_or("<unset>") << " default " << c.default_value;
  }
}

TEST(EnvUtil, SetIfUnsetKeepsAnExistingValueEvenAnEmptyOne) {
  Put(std::nullopt);
  EXPECT_TRUE(envutil::SetIfUnset(kName, "first"));
  // True means no error, not that the value was written: "first" stays.
  EXPECT_TRUE(envutil::SetIfUnset(kName, "second"));
  EXPECT_EQ(envutil::Lookup(kName), "first");

  // Empty counts as set here, unlike in GetStringOrDefault.
  Put("");
  EXPECT_TRUE(envutil::SetIfUnset(kName, "third"));
  EXPECT_EQ(envutil::Lookup(kName), "");

  EXPECT_TRUE(envutil::Set(kName, "fourth"));
  EXPECT_EQ(envutil::Lookup(kName), "fourth");
  // An environment name can't be empty or contain "=", so both calls must report failure.
  EXPECT_FALSE(envutil::Set("BAD=NAME", "x"));
  EXPECT_FALSE(envutil::Set("", "x"));
}

}  // namespace
