/*
 * Checks how the run's options are put together from the command line, the environment, the Mongo
 * settings and the archive password. The object store record is tested on its own first, for its
 * credentials and its endpoint, and then as part of the full result of BuildOptions.
 */
#include "app/run_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace app {
namespace {

// No value removes the variable, while an empty string leaves it set but empty. The credentials
// test needs both states, and expects the same defaults for them.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

TEST(RunOptionsTest, ObjectStoreCredentialsComeFromTheEnvironment) {
  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> secret;
    std::string want_id;
    std::string want_secret;
  };
  for (const Case& c : {
           Case{std::nullopt, std::nullopt, "vx8-importer", ""},
           Case{"", "", "vx8-importer", ""},
           Case{"operator-id", "operator-secret", "operator-id", "operator-secret"},
       }) {
    // Both variables are written for every case, so nothing carries over from the case before or
    // from the shell.
    SetOrUnset("AWS_ACCESS_KEY_ID", c.id);
    SetOrUnset("AWS_SECRET_ACCESS_KEY", c.secret);
    const options::AWSS3Options s3 = NewAWSS3Options("http://localhost:8080");
    EXPECT_EQ(s3.ClientID, c.want_id);
    EXPECT_EQ(s3.ClientSecret, c.want_secret);
    EXPECT_EQ(s3.Region, "us-east-1");
  }
  unsetenv("AWS_ACCESS_KEY_ID");
  unsetenv("AWS_SECRET_ACCESS_KEY");
}

TEST(RunOptionsTest, ObjectStoreEndpointNeverHoldsADoubledSlash) {
  EXPECT_EQ(NewAWSS3Options("http://localhost:8080").BaseEndpoint, "http://localhost:8080/vantor/files");
  EXPECT_EQ(NewAWSS3Options("https://console.example/").BaseEndpoint, "https://console.example/vantor/files");
  // Both trailing slashes go before /vantor/files is added, while the path /base and the double
  // slash after the scheme stay.
  EXPECT_EQ(NewAWSS3Options("https://console.example/base//").BaseEndpoint,
            "https://console.example/base/vantor/files");
}

TEST(RunOptionsTest, BuildOptionsFillsEveryRecord) {
  const CommandLine command_line{
      .input_file = "backup.zip",
      .num_of_workers = 7,
      .max_retries = 2,
      .retry_delay = 9,
      .base_url = "http://console:8080",
      .vantor_setup_url = "http://setup:30020",
  };
  // The three numbers 7, 2 and 9 differ, as do the two URLs and the two passwords, so a value
  // copied into the wrong field shows up below.
  const options::Options opts =
      BuildOptions(command_line, options::MongoOptions{.Host = "localhost:30001", .Password = "db-pw"}, "zip-pw");
  EXPECT_EQ(opts.InputFile, "backup.zip");
  EXPECT_EQ(opts.EncryptionOptions.Password, "zip-pw");
  EXPECT_EQ(opts.PerformanceOptions.NumOfWorkers, 7u);
  EXPECT_EQ(opts.PerformanceOptions.MaxRetries, 2u);
  EXPECT_EQ(opts.PerformanceOptions.RetryDelay, 9u);
  EXPECT_EQ(opts.BaseURL, "http://console:8080");
  EXPECT_EQ(opts.VantorSetupURL, "http://setup:30020");
  // Derived from base_url and not from vantor_setup_url.
  EXPECT_EQ(opts.AWSS3Options.BaseEndpoint, "http://console:8080/vantor/files");
  EXPECT_EQ(opts.MongoOptions.Password, "db-pw");
  EXPECT_EQ(opts.RedisOptions.Address, "localhost:30000");
  EXPECT_EQ(opts.RedisOptions.DB, 0);
  EXPECT_EQ(opts.RedisOptions.Password, "");
}

}  // namespace
}  // namespace app
