/*
 * Checks how logger::ReadSettings turns environment variables into settings, including the values
 * it replaces with defaults. The environment belongs to the whole process, so the fixture clears
 * the variables around each test and the table test also does so between cases. The file settings
 * exist only when LOGGER_FILE_NAME is set, which is why tests of the limits set it first.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logger/settings.h"

namespace {

// A variable that a test sets has to be listed here, or its value leaks into the tests that
// follow.
constexpr const char* kVariables[] = {"SERVICE_NAME", "DEV_MODE", "LOGGER_LOG_LEVEL", "LOGGER_FILE_NAME",
                                      "LOGGER_MAX_SIZE", "LOGGER_MAX_BACKUP", "LOGGER_MAX_AGE",
                                      "LOGGER_COMPRESS_ENABLE"};

class LoggerSettings : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : kVariables) unsetenv(name);
  }
};

TEST_F(LoggerSettings, DefaultsWithoutAnyVariable) {
  const auto settings = logger::ReadSettings();
  EXPECT_EQ(settings.service_name, "unknown-service");
  EXPECT_FALSE(settings.dev_mode);
  EXPECT_EQ(settings.level, logger::Level::kInfo);
  EXPECT_FALSE(settings.file.has_value());
}

TEST_F(LoggerSettings, FileLimitsFallBackOrRoundDownAsOperatorsSetThem) {
  // Each row sets one variable; the two limits it does not concern keep their defaults of 20 MB,
  // 50 backups or 30 days. Fractions are cut off: 1.5gb is 1.5 * 1024 = 1536 MB, 512KB gives 0 and
  // 36h gives 1 day. An unknown unit such as 2w yields the default.
  const struct {
    std::string name, value;
    std::int64_t size_mb, backups, age_days;
  } cases[] = {
      {"LOGGER_MAX_SIZE", "", 20, 50, 30},
      {"LOGGER_MAX_SIZE", "abc", 20, 50, 30},
      {"LOGGER_MAX_SIZE", "512KB", 0, 50, 30},
      {"LOGGER_MAX_SIZE", "1.5gb", 1536, 50, 30},
      {"LOGGER_MAX_SIZE", "8e", 20, 50, 30},  // out of range falls back too
      {"LOGGER_MAX_SIZE", "10mb", 10, 50, 30},
      {"LOGGER_MAX_BACKUP", "-3", 20, 50, 30},
      {"LOGGER_MAX_BACKUP", "x", 20, 50, 30},
      {"LOGGER_MAX_BACKUP", "0", 20, 0, 30},
      {"LOGGER_MAX_BACKUP", "3", 20, 3, 30},
      {"LOGGER_MAX_AGE", "36h", 20, 50, 1},
      {"LOGGER_MAX_AGE", "2w", 20, 50, 30},
      {"LOGGER_MAX_AGE", "23h", 20, 50, 0},
      {"LOGGER_MAX_AGE", "1y", 20, 50, 365},
      {"LOGGER_MAX_AGE", "7d", 20, 50, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    Clear();
    setenv("LOGGER_FILE_NAME", "/var/log/app.log", 1);
    setenv(c.name.c_str(), c.value.c_str(), 1);
    const auto settings = logger::ReadSettings();
    ASSERT_TRUE(settings.file.has_value());
    EXPECT_EQ(settings.file->file_name, "/var/log/app.log");
    EXPECT_EQ(settings.file->max_size_mb, c.size_mb);
    EXPECT_EQ(settings.file->max_backups, c.backups);
    EXPECT_EQ(settings.file->max_age_days, c.age_days);
    EXPECT_FALSE(settings.file->compress);
  }
}

TEST_F(LoggerSettings, CompressionOnlyForATrueValue) {
  setenv("LOGGER_FILE_NAME", "app.log", 1);
  // "yes" counts as false. Each setenv overwrites the previous value, so no clearing is needed
  // between rounds.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{{"true", true}, {"1", true}, {"yes", false}, {"0", false}}) {
    setenv("LOGGER_COMPRESS_ENABLE", value.c_str(), 1);
    EXPECT_EQ(logger::ReadSettings().file->compress, expected) << value;
  }
}

}  // namespace
