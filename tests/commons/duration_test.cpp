/*
 * Checks timeutil::ParseDuration in three groups: texts that parse, texts of the wrong form, and
 * well-formed texts too large for the result. The results are compared as 64-bit nanoseconds,
 * which sets the upper limit.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "commons/strutil/integer.h"
#include "commons/timeutil/duration.h"

namespace {

using namespace std::chrono_literals;
using Days = std::chrono::days;

// A year counts as 365 days and a month as 30, so "1y2M" is 365 + 60 = 425 days. Case separates M
// for months from m for minutes.
TEST(ParseDuration, SumsThePartsInTheirFixedOrder) {
  const struct {
    std::string text;
    std::chrono::nanoseconds expected;
  } cases[] = {
      {"30d", 720h},
      {"1y2M", Days(425)},
      {"2h30m", 150min},
      {"1y1M1d1h1m1s", Days(365 + 30 + 1) + 1h + 1min + 1s},
      {"36h", 36h},
      {"0s", 0s},
      {"007m", 7min},
      {"", 0s},
      {"   ", 0s},
      {"  45s  ", 45s},
      {"106751d", Days(106751)},  // close to the largest duration that fits
  };
  for (const auto& c : cases) {
    const auto result = timeutil::ParseDuration(c.text);
    ASSERT_TRUE(result.has_value()) << "\"" << c.text << "\": " << result.error().message();
    EXPECT_EQ(*result, c.expected) << "\"" << c.text << "\"";
  }
}

// Spaces around the text are accepted above, but a tab or line break is not.
TEST(ParseDuration, RejectsEverythingOutsideTheForm) {
  for (const std::string text : {"30D", "1d 2h", "2h1d", "1.5h", "1h1h", "h", "10", "-1h", "+1h",
                                 "1w", "\t1h", "1h\n", "1hh", "2w"}) {
    const auto result = timeutil::ParseDuration(text);
    ASSERT_FALSE(result.has_value()) << "\"" << text << "\" was accepted";
    EXPECT_EQ(result.error().message(), "invalid format") << "\"" << text << "\"";
  }
}

// 2^63 - 1 nanoseconds is a little under 106752 days. "292y6M" is 106580 + 180 = 106760 days, so
// it fails only once its parts are added.
TEST(ParseDuration, FailsWithARangeErrorBeyondSixtyFourBits) {
  for (const std::string text : {"99999999999999999999s", "300y", "106752d", "292y6M"}) {
    const auto result = timeutil::ParseDuration(text);
    ASSERT_FALSE(result.has_value()) << "\"" << text << "\" was accepted";
    EXPECT_TRUE(errors::Is(result.error(), strutil::ErrRange)) << result.error().message();
  }
}

}  // namespace
