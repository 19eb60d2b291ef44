#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "initialize/logger_config.h"

namespace {

using initialize::DecodeLoggerConfig;
using initialize::LoggerConfig;

TEST(LoggerConfig, DecodesTheFourKeysInAnyLetterCaseAndIgnoresOthers) {
  const struct {
    std::string body;
    LoggerConfig expected;
  } cases[] = {
      {R"({"loggerMaxSizeInMBs":10,"loggerMaxAgeInDays":7,"loggerMaxBackups":3,"loggerLogLevel":"debug"})",
       {10, 7, 3, "debug"}},
      {R"({"LOGGERMAXSIZEINMBS":1,"loggermaxageindays":2,"LoggerMaxBackups":3,"LoggerLogLevel":"warn","x":[1]})",
       {1, 2, 3, "warn"}},
      {R"({"loggerMaxBackups":-4,"loggerLogLevel":null})", {0, 0, -4, ""}},
      // The exact key wins over another spelling before or after it.
      {R"({"LOGGERLOGLEVEL":"warn","loggerLogLevel":"info","LoggerMaxBackups":"x","loggerMaxBackups":2})",
       {0, 0, 2, "info"}},
      {R"({"loggerLogLevel":"info","loggerloglevel":"warn","loggerMaxBackups":2,"loggermaxbackups":"x"})",
       {0, 0, 2, "info"}},
      {"  {}  ", {0, 0, 0, ""}},
      {"null", {0, 0, 0, ""}},
      {R"({"loggerMaxSizeInMBs":9223372036854775807})", {9223372036854775807, 0, 0, ""}},
  };
  for (const auto& c : cases) {
    const auto config = DecodeLoggerConfig(c.body);
    ASSERT_TRUE(config.has_value()) << c.body << ": " << config.error().message();
    EXPECT_EQ(initialize::ToJson(*config), initialize::ToJson(c.expected)) << c.body;
  }
}

TEST(LoggerConfig, RejectsAnythingButAJsonObjectWithWholeCountsAndATextLevel) {
  // 10.0 and 1e2 are whole in value but written as floating-point numbers, so they are refused
  // too. 9223372036854775808 is one past the signed 64-bit range and must fail rather than wrap.
  for (const std::string body : {
           "",
           "not json",
           R"({"loggerMaxBackups":1.5})",
           R"({"loggerMaxBackups":10.0})",
           R"({"loggerMaxBackups":1e2})",
           R"({"loggerMaxBackups":"3"})",
           R"({"loggerMaxBackups":9223372036854775808})",
           R"({"loggerLogLevel":3})",
           R"([1,2])",
           R"({"loggerMaxBackups":1} trailing)",
       }) {
    const auto config = DecodeLoggerConfig(body);
    ASSERT_FALSE(config.has_value()) << "accepted: " << body;
    EXPECT_THAT(config.error().message(), ::testing::StartsWith("decode logger configuration: "));
  }
}

TEST(LoggerConfig, IsValidOnlyWithALevelAndThreePositiveCounts) {
  // Fields stand in the order size, age, backups, level. Zero fails like a negative count, and a
  // level made only of blanks, the no-break space included, counts as empty.
  const struct {
    LoggerConfig config;
    bool valid;
  } cases[] = {
      {{10, 7, 3, "debug"}, true},
      {{1, 1, 1, "no-such-level"}, true},  // the logger falls back to info
      {{10, 7, 0, "debug"}, false},
      {{0, 7, 3, "debug"}, false},
      {{10, -1, 3, "debug"}, false},
      {{10, 7, 3, ""}, false},
      {{10, 7, 3, " \t\u00a0"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.config.Valid(), c.valid) << initialize::ToJson(c.config).dump();
  }
}

}  // namespace
