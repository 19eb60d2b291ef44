#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "commons/envutil/env.h"
#include "initialize/reload_logger.h"
#include "logger/logger.h"
#include "reload_test_support.h"
#include "service_process.h"

namespace {

using loggertest::RunInChild;
using nlohmann::ordered_json;
using reloadtest::JsonLines;
using reloadtest::TraceLogConsole;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One pass in a child process whose logger starts at its defaults; then a
// debug line and, at warn level, the four variables the pass may write.
std::vector<ordered_json> OnePass(const std::string& base_url) {
  const auto run = RunInChild({}, [&] {
    (void)logger::Initialize();
    initialize::newReloadLogger(base_url).fetchAndApplyConfig();
    logger::Debug("debug after the pass");
    const auto env = [](const char* name) { return envutil::Lookup(name).value_or("<unset>"); };
    logger::Warn("environment", {logger::String("level", env("LOGGER_LOG_LEVEL")),
                                 logger::String("size", env("LOGGER_MAX_SIZE")),
                                 logger::String("age", env("LOGGER_MAX_AGE")),
                                 logger::String("backups", env("LOGGER_MAX_BACKUP"))});
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return JsonLines(run.out);
}

// A pass that fails must write none of the four variables, not even those whose own values were
// fine.
const ordered_json kUnchangedEnvironment = {
    {"level", "<unset>"}, {"size", "<unset>"}, {"age", "<unset>"}, {"backups", "<unset>"}};

TEST(ReloadLogger, AppliesAValidConfigurationAndLogsEachKindOfFailure) {
  TraceLogConsole console;
  // The valid case turns 10 into "10mb" and 7 into "7d", while 3 stays bare. Zero backups or a
  // blank level decode but are not valid, so the error carries the config; 1.5 does not decode, so
  // there is none to show. The 404 body is logged without its surrounding blanks.
  const struct {
    std::string name;
    int status;
    std::string body;
    // The lines before the "environment" line, by message and selected fields.
    std::vector<ordered_json> before;
    ordered_json environment;
  } cases[] = {
      {"valid",
       200,
       R"({"loggerMaxSizeInMBs":10,"loggerMaxAgeInDays":7,"loggerMaxBackups":3,"loggerLogLevel":"debug","x":1})",
       {{{"level", "debug"}, {"msg", "debug after the pass"}}},
       {{"level", "debug"}, {"size", "10mb"}, {"age", "7d"}, {"backups", "3"}}},
      {"no backups",
       200,
       R"({"loggerMaxSizeInMBs":10,"loggerMaxAgeInDays":7,"loggerMaxBackups":0,"loggerLogLevel":"debug"})",
       {{{"level", "error"},
         {"msg", "Invalid logger configuration received"},
         {"config", {{"loggerMaxSizeInMBs", 10}, {"loggerMaxAgeInDays", 7}, {"loggerMaxBackups", 0}, {"loggerLogLevel", "debug"}}}}},
       kUnchangedEnvironment},
      {"blank level",
       200,
       R"({"loggerMaxSizeInMBs":1,"loggerMaxAgeInDays":1,"loggerMaxBackups":1,"loggerLogLevel":"  "})",
       {{{"level", "error"},
         {"msg", "Invalid logger configuration received"},
         {"config", {{"loggerMaxSizeInMBs", 1}, {"loggerMaxAgeInDays", 1}, {"loggerMaxBackups", 1}, {"loggerLogLevel", "  "}}}}},
       kUnchangedEnvironment},
      {"fraction",
       200,
       R"({"loggerMaxSizeInMBs":10,"loggerMaxAgeInDays":7,"loggerMaxBackups":1.5,"loggerLogLevel":"debug"})",
       {{{"level", "error"}, {"msg", "Failed to parse logger configuration from response"}}},
       kUnchangedEnvironment},
      {"empty body", 200, "", {{{"level", "error"}, {"msg", "Failed to parse logger configuration from response"}}},
       kUnchangedEnvironment},
      {"not found",
       404,
       "  not found\n",
       {{{"level", "error"}, {"msg", "Failed to reload logger configuration"}, {"response", "not found"}}},
       kUnchangedEnvironment},
      {"server error without body",
       500,
       "",
       {{{"level", "error"}, {"msg", "Failed to reload logger configuration"}, {"response", ""}}},
       kUnchangedEnvironment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console.Answer(c.status, c.body);
    const auto lines = OnePass(console.url() + "//");
    // The exact count also proves that the debug line is missing after a failed pass: one error
    // line plus the environment line makes 2. It has to hold before the lines are indexed below.
    ASSERT_EQ(lines.size(), c.before.size() + 1) << ordered_json(lines).dump();
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      // Compares just the fields a case lists, so others on the line are free to vary.
      for (const auto& [key, value] : c.before[i].items()) EXPECT_EQ(lines[i][key], value) << key;
    }
    EXPECT_EQ(lines.back()["msg"], "environment");
    for (const auto& [key, value] : c.environment.items()) EXPECT_EQ(lines.back()[key], value) << key;
    if (c.before[0]["msg"] == "Failed to parse logger configuration from response") {
      EXPECT_THAT(lines[0]["error"].get<std::string>(), StartsWith("decode logger configuration: "));
    }
  }
  // Every pass asked once, on the one path, whatever the base URL's trailing slashes.
  EXPECT_EQ(console.Paths(), std::vector<std::string>(std::size(cases), "/console/op/internal/trace-log"));
}

TEST(ReloadLogger, AConsoleThatDoesNotAnswerIsLoggedWithTheRequest) {
  // Nothing listens on this port, so the request fails in transport and the error line carries the
  // client's message instead of a response body.
  const int port = testsupport::FreeTcpPort();
  const std::string base_url = "http://127.0.0.1:" + std::to_string(port);
  const auto lines = OnePass(base_url);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["level"], "error");
  EXPECT_EQ(lines[0]["msg"], "Failed to reload logger configuration");
  EXPECT_THAT(lines[0]["error"].get<std::string>(), StartsWith("GET \"" + base_url + "/console/op/internal/trace-log\": "));
  EXPECT_EQ(lines[1]["msg"], "environment");
}

TEST(ReloadLogger, RunFetchesAtOnceAndThenAtEveryPeriod) {
  TraceLogConsole console;
  console.Answer(200, R"({"loggerMaxSizeInMBs":10,"loggerMaxAgeInDays":7,"loggerMaxBackups":3,"loggerLogLevel":"warn"})");
  const auto run = RunInChild({}, [&] {
    (void)logger::Initialize();
    const auto started = std::chrono::steady_clock::now();
    initialize::newReloadLogger(console.url()).run(std::chrono::milliseconds(200));
    // run returns at once; the first pass happens on the task.
    if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(100)) std::exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Passes at about 0, 200, ..., 1000 ms: six; a slow machine may lose the last.
  EXPECT_GE(console.Requests(), 4);
  EXPECT_LE(console.Requests(), 7);
}

}  // namespace
