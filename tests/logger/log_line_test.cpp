// What one log line looks like in each form, and which lines are written.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "logger/console_encoder.h"
#include "logger/duration_text.h"
#include "logger/logger.h"
#include "logger/time_text.h"
#include "scoped_env.h"

namespace {

using loggertest::Lines;
using loggertest::RunInChild;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// ordered_json keeps keys in the order they were parsed, so the result shows the order in the
// written text. Plain nlohmann::json would sort them and hide a misplaced field.
std::vector<std::string> Keys(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The lambda logs inside RunInChild, and the parent then parses run.out. Every field kind goes
// through one call, so key order, escaping and value types are checked on the same line of output.
TEST(LogLine, IsOneJsonObjectWithFixedKeyOrderCallerAndTypedFields) {
  const auto run = RunInChild({}, [] {
    (void)logger::Initialize();
    // Keep this call on one source line: __LINE__ in the "line" field is later compared with the
    // line number in "caller". The byte \xff is never valid UTF-8, and the blank after it ends the
    // hex escape.
    logger::Info("said \"hi\"\nthen \xff left", {logger::String("s", "v"), logger::Int("line", __LINE__), logger::Bool("b", true), logger::Any("a", {{"x", 1}, {"y", {1, 2}}}), logger::Duration("took", 1500ms), logger::Err(errors::Wrap("import regcode", errors::Error("boom")))});
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = Lines(run.out);
  // The message holds a line break, so a count of one shows that it was escaped. It also guards
  // lines[0] below.
  ASSERT_EQ(lines.size(), 1u) << run.out;
  const auto line = ordered_json::parse(lines[0]);

  EXPECT_EQ(Keys(line), (std::vector<std::string>{"level", "ts", "caller", "msg", "s", "line", "b", "a", "took", "error"}));
  EXPECT_EQ(line["level"], "info");
  // regex_match must cover the whole string, so a fraction of a second or a numeric zone offset
  // fails here.
  EXPECT_TRUE(std::regex_match(line["ts"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << line["ts"];
  // The caller is this file, not the logger, as its last folder and name.
  EXPECT_EQ(line["caller"], "logger/log_line_test.cpp:" + std::to_string(line["line"].get<int>()));
  // The three bytes are U+FFFD in UTF-8, the replacement character standing in for the invalid
  // \xff. The rest of the message survives unchanged.
  EXPECT_EQ(line["msg"], "said \"hi\"\nthen \xef\xbf\xbd left");
  EXPECT_EQ(line["s"], "v");
  EXPECT_EQ(line["b"], true);
  EXPECT_EQ(line["a"], ordered_json({{"x", 1}, {"y", {1, 2}}}));
  EXPECT_EQ(line["took"], "1.5s");
  // The chain is flattened to one string, with the wrapping text first: "import regcode", then ":
  // ", then "boom".
  EXPECT_EQ(line["error"], "import regcode: boom");
}

TEST(LogLine, LevelFromTheEnvironmentInAnyLetterCase) {
  const struct {
    // nullopt adds no entry to env, while an empty string sets the variable to nothing. Both must
    // give the same result as an unknown word: info and above.
    std::optional<std::string> level;
    std::vector<std::string> written;
  } cases[] = {
      {std::nullopt, {"info", "warn", "error"}},
      {"", {"info", "warn", "error"}},
      {"verbose", {"info", "warn", "error"}},
      {"debug", {"debug", "info", "warn", "error"}},
      {"WARN", {"warn", "error"}},
      {"Warn", {"warn", "error"}},
      {"eRRor", {"error"}},
      {"fatal", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level.value_or("<unset>"));
    loggertest::Env env;
    if (c.level) env.emplace_back("LOGGER_LOG_LEVEL", *c.level);
    const auto run = RunInChild(env, [] {
      (void)logger::Initialize();
      // Each message is the name of its own level. That lets the loop below compare level with msg
      // and collect the messages as the list of levels written.
      logger::Debug("debug");
      logger::Info("info");
      logger::Warn("warn");
      logger::Error("error");
    });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> written;
    for (const auto& text : Lines(run.out)) {
      const auto line = ordered_json::parse(text);
      EXPECT_EQ(line["level"], line["msg"]);
      written.push_back(line["msg"]);
    }
    // Compares number and order as well as names. For "fatal" the list is empty, so the child must
    // exit with 0 without having written a line.
    EXPECT_EQ(written, c.written);
  }
}

TEST(LogLine, FixedFieldsFollowTheMessageOnlyWhereTheyApply) {
  const struct {
    loggertest::Env env;
    // Only the fields expected between msg and the call's own fields. The name "unknown-service"
    // yields no service_name, and DEV_MODE "false" adds no field either.
    ordered_json expected_fixed;
  } cases[] = {
      {{}, ordered_json::object()},
      {{{"SERVICE_NAME", "unknown-service"}}, ordered_json::object()},
      {{{"SERVICE_NAME", "vx8importer"}}, {{"service_name", "vx8importer"}}},
      {{{"DEV_MODE", "false"}, {"SERVICE_NAME", ""}}, ordered_json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ordered_json(c.env).dump());
    const auto run = RunInChild(c.env, [] {
      (void)logger::Initialize();
      logger::Warn("m", {logger::Int("n", 1)});
    });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    auto line = ordered_json::parse(lines[0]);
    // Time and caller differ between runs, so they are copied from the line itself. A missing one
    // still fails: operator[] would append it to line as null after "n", while expected has it
    // near the front.
    ordered_json expected = {{"level", "warn"}, {"ts", line["ts"]}, {"caller", line["caller"]}, {"msg", "m"}};
    // New keys go to the end of an ordered_json, so adding these before "n" sets the required
    // order: msg, fixed fields, the call's fields.
    for (const auto& [key, value] : c.expected_fixed.items()) expected[key] = value;
    expected["n"] = 1;
    EXPECT_EQ(line.dump(), expected.dump());  // dump compares the key order too
  }
}

TEST(LogLine, DevelopmentModeWritesTheReadableFormWithTheFullCallerPath) {
  const auto run = RunInChild({{"DEV_MODE", "1"}, {"SERVICE_NAME", "svc"}, {"LOGGER_LOG_LEVEL", "debug"}}, [] {
    logger::Info("started", {logger::String("k", "v"), logger::Int("line", __LINE__)});
    (void)logger::Initialize();
    logger::Warn("careful", {logger::Int("line", __LINE__)});
    logger::Debug("detail", {logger::Int("line", __LINE__)});
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // Before the first configuration the logger writes plain JSON lines.
  EXPECT_EQ(ordered_json::parse(lines[0])["msg"], "started");

  // Five columns parted by tabs: time with milliseconds, level, caller, message, fields. The
  // caller takes two groups, path and line number, so the message is group 5 and the JSON object
  // group 6.
  const std::regex form("(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z)\t(.*)\t(.*):(\\d+)\t([a-z]+)\t(\\{.*\\})");
  const struct {
    std::string level;
    std::string message;
  } expected[] = {{"WARN", "careful"}, {"DEBUG", "detail"}};  // a pipe gets no colour codes
  // The offset i + 1 skips the JSON line written before Initialize.
  for (std::size_t i = 0; i < 2; ++i) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(lines[i + 1], parts, form)) << lines[i + 1];
    EXPECT_EQ(parts[2], expected[i].level);
    EXPECT_EQ(parts[3], std::string(VX8_SOURCE_DIR) + "/tests/logger/log_line_test.cpp");
    EXPECT_EQ(parts[5], expected[i].message);
    const auto fields = ordered_json::parse(parts[6].str());
    // The fixed fields come first, dev_mode before service_name, then the call's own. Group 4 is
    // the caller's line number, which must equal the __LINE__ the call logged.
    EXPECT_EQ(fields.dump(), ordered_json({{"dev_mode", true}, {"service_name", "svc"}, {"line", std::stoi(parts[4])}}).dump());
    // Parsing drops blanks, so the raw text is needed to check the one after each colon and comma.
    EXPECT_THAT(parts[6].str(), ::testing::StartsWith(R"({"dev_mode": true, "service_name": "svc", )"));
  }
}

TEST(ConsoleEncoder, ColoursTheLevelOnlyWhenAskedTo) {
  const std::vector<logger::Field> no_fields;
  const struct {
    logger::Level level;
    bool coloured;
    // The escape codes sit inside the tabs, so only the word is coloured: 33 is yellow, 31 red,
    // and 0 resets the terminal before the next column.
    std::string text;
  } cases[] = {
      {logger::Level::kWarn, true, "\t\x1b[33mWARN\x1b[0m\t"},
      {logger::Level::kError, true, "\t\x1b[31mERROR\x1b[0m\t"},
      {logger::Level::kWarn, false, "\tWARN\t"},
  };
  for (const auto& c : cases) {
    const logger::Entry entry{c.level, std::chrono::system_clock::now(), std::source_location::current(), "m",
                              no_fields, {}};
    const std::string line = logger::ConsoleEncoder(c.coloured).Encode(entry);
    EXPECT_NE(line.find(c.text), std::string::npos) << line;
    if (!c.coloured) {
      // The search above covers only the level column; this one rules out an escape code anywhere
      // in the line.
      EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
  }
}

TEST(DurationText, ReadsLikeAnOperatorWritesIt) {
  const struct {
    // Nanoseconds hold every case exactly. Hours do not roll over into days, so 26 hours stay
    // "26h", and one hour still shows its zero minutes and seconds. The minimum, -2^63 ns, has no
    // positive counterpart in 64 bits, so code that simply negates a negative duration would
    // overflow on it.
    std::chrono::nanoseconds duration;
    std::string text;
  } cases[] = {
      {0ns, "0s"},          {800ns, "800ns"},     {1200ns, "1.2µs"},      {250ms, "250ms"},
      {1500us, "1.5ms"},    {1500ms, "1.5s"},     {90s, "1m30s"},         {1h, "1h0m0s"},
      {26h + 3min + 4s + 5ms, "26h3m4.005s"},     {-1500ms, "-1.5s"},     {10s, "10s"},
      {std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logger::DurationText(c.duration), c.text) << c.duration.count() << "ns";
  }
}

// A line's time is formatted once a second: in order, each call must still
// give its own second, whether it stays in the last one, moves on or goes back.
TEST(TimeText, EveryCallGivesItsOwnSecond) {
  // The other tests of this binary run in the zone they were started in.
  const testsupport::ScopedEnv utc("TZ", "UTC", tzset);
  const std::chrono::sys_seconds start{std::chrono::seconds(1735787045)};  // 2025-01-02T03:04:05Z
  const struct {
    // Counted from start, not from the previous call. After 1000ms gave :06, -1ms is 03:04:04.999
    // and must go back to :04, not round up to :05. 24h keeps the time of day and changes only the
    // date.
    std::chrono::milliseconds after_start;
    std::string text;
  } calls[] = {
      {0ms, "2025-01-02T03:04:05Z"},   {999ms, "2025-01-02T03:04:05Z"}, {1000ms, "2025-01-02T03:04:06Z"},
      {-1ms, "2025-01-02T03:04:04Z"},  {0ms, "2025-01-02T03:04:05Z"},   {24h, "2025-01-03T03:04:05Z"},
  };
  // Keep these calls in one loop and in table order, since each case depends on which second was
  // formatted before it.
  for (const auto& c : calls) {
    EXPECT_EQ(logger::Rfc3339Seconds(start + c.after_start), c.text) << c.after_start.count() << "ms";
  }
}

}  // namespace
