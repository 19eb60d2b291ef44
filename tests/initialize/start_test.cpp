#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.h"
#include "commons/envutil/env.h"
#include "initialize/start.h"
#include "logger/logger.h"
#include "reload_test_support.h"

namespace {

using loggertest::RunInChild;
using loggertest::TempDir;
using reloadtest::JsonLines;
using reloadtest::TraceLogConsole;

constexpr const char* kDebugConfig =
    R"({"loggerMaxSizeInMBs":10,"loggerMaxAgeInDays":7,"loggerMaxBackups":3,"loggerLogLevel":"debug"})";

// Starts like the tool does, in `dir`, then waits up to `wait` for a reload
// pass to set the level, and reports what it sees.
loggertest::ChildResult StartIn(const TempDir& dir, const loggertest::Env& env, std::chrono::milliseconds wait) {
  return RunInChild(env, [&] {
    if (::chdir(dir.path().c_str()) != 0) std::exit(4);
    (void)logger::Initialize();
    initialize::Start();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (envutil::GetStringOrDefault("LOGGER_LOG_LEVEL", "") != "debug" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    logger::Debug("reloaded");
    logger::Warn("state", {logger::String("TZ", envutil::GetStringOrDefault("TZ", "<unset>")),
                           logger::Int("utc_offset", local.tm_gmtoff),
                           logger::String("keep", envutil::GetStringOrDefault("VX8_START_KEEP", "<unset>")),
                           logger::String("new", envutil::GetStringOrDefault("VX8_START_NEW", "<unset>"))});
  });
}

TEST(Start, SetsUtcLoadsDotenvAndStartsTheReloadTaskItNames) {
  TraceLogConsole console;
  console.Answer(200, kDebugConfig);
  TempDir dir;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // child starts.
  std::ofstream(dir / ".env") << "LOGGER_CONFIG_BASE_URL=" << console.url() << "/\n"
                              << "SERVICE_NAME=from-dotenv\n"
                              << "VX8_START_KEEP=from the file\n"
                              << "VX8_START_NEW=from the file\n";
  const auto run = StartIn(dir, {{"TZ", "Asia/Tokyo"}, {"VX8_START_KEEP", "from the environment"}}, std::chrono::seconds(10));
  ASSERT_EQ(run.exit_code, 0) << run.err;

  EXPECT_GE(console.Requests(), 1);
  const auto lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  // The level came from the console; the service name from ".env" applies
  // from the reconfiguration on.
  EXPECT_EQ(lines[0]["msg"], "reloaded");
  EXPECT_EQ(lines[0]["level"], "debug");
  EXPECT_EQ(lines[0]["service_name"], "from-dotenv");
  EXPECT_EQ(lines[1]["TZ"], "UTC");
  EXPECT_EQ(lines[1]["utc_offset"], 0);
  EXPECT_EQ(lines[1]["keep"], "from the environment");
  EXPECT_EQ(lines[1]["new"], "from the file");
  EXPECT_TRUE(lines[1]["ts"].get<std::string>().ends_with("Z"));
}

TEST(Start, SendsNothingWithoutAUsableBaseUrl) {
  TraceLogConsole console;
  console.Answer(200, kDebugConfig);
  const struct {
    std::string name;
    std::string dotenv;
    loggertest::Env env;
    std::string warning;  // the error of the warning about the file; none when empty
  } cases[] = {
      // A blank variable is set, so the file's value does not replace it.
      {"blank in the environment", "LOGGER_CONFIG_BASE_URL=" + console.url() + "\n", {{"LOGGER_CONFIG_BASE_URL", " \t "}}, ""},
      // Ignored as a whole, with a warning that names the line and no value.
      {"malformed file", "VX8_START_NEW=x\nLOGGER_CONFIG_BASE_URL=" + console.url() + "\nnot an entry\n", {},
       ".env: line 3: expected \"=\" after not"},
      {"no file", "", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.dotenv.empty()) std::ofstream(dir / ".env") << c.dotenv;
    const auto run = StartIn(dir, c.env, std::chrono::milliseconds(500));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto lines = JsonLines(run.out);
    if (!c.warning.empty()) {
      ASSERT_GE(lines.size(), 1u) << run.out;
      EXPECT_EQ(lines[0]["msg"], "Ignoring .env: it cannot be read as NAME=value lines");
      EXPECT_EQ(lines[0]["level"], "warn");
      EXPECT_EQ(lines[0]["error"], c.warning);
      lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 1u) << run.out;  // no debug line: the level stayed info
    EXPECT_EQ(lines[0]["new"], "<unset>");
    EXPECT_EQ(lines[0]["TZ"], "UTC");
  }
  EXPECT_EQ(console.Requests(), 0);
}

TEST(Start, DotenvWithAByteOrderMarkIsRead) {
  TempDir dir;
  std::ofstream(dir / ".env") << "\xEF\xBB\xBFVX8_START_NEW=after the mark\n";
  const auto run = StartIn(dir, {}, std::chrono::milliseconds(0));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines[0]["new"], "after the mark");
}

}  // namespace
