// The version checker against a real HTTP server.

#include "vx8importer/run/vx10_version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "answering_server.h"

namespace vx8importer {
namespace {

using testing::Answer;
using testing::AnsweringServer;
using testing::HangUpServer;

// Retries without the five-second pause.
constexpr WellKnownFetchSettings kQuickRetries{.timeout = std::chrono::seconds(10),
                                               .retries = 3,
                                               .retry_delay = std::chrono::milliseconds(1)};

// The accepted releases are a list, not a range: 10.0.2508 is refused although 10.0.2507 and
// 10.1.2508 pass. An added ".0" or a leading space is refused as well.
TEST(VX10VersionTest, SupportedReleasesMatchExactly) {
  for (const char* version : {"10.0.2503", "10.0.2504", "10.0.2505", "10.0.2506", "10.0.2507", "10.1.2508",
                              "10.2.2509", "10.2.2510", "10.3.2511"}) {
    EXPECT_TRUE(IsSupportedVX10Version(version)) << version;
  }
  for (const char* version : {"10.0.2508", "10.1.2508.0", "10.4.2512", "10.0.2502", " 10.1.2508", ""}) {
    EXPECT_FALSE(IsSupportedVX10Version(version)) << version;
  }
}

// The path is appended without looking at how the base ends, so a base with a trailing slash gives
// a double slash.
TEST(VX10VersionTest, WellKnownURLKeepsTheBaseAsGiven) {
  EXPECT_EQ(WellKnownURL("http://h:8080"), "http://h:8080/console/.well-known");
  EXPECT_EQ(WellKnownURL("http://h:8080/"), "http://h:8080//console/.well-known");
}

struct CheckCase {
  std::string name;
  Answer answer;
  // nullopt expects no such line, while "" expects a line whose version is empty.
  std::optional<std::string> logged_version;  // Validate's "VX10 version" line, if any
  std::string validate_error;                 // "" when Validate passes
  // Compared with the error message when current_fails is true, and with the returned version
  // otherwise.
  std::string current;                        // CurrentVersion's version, or its error
  bool current_fails;
};

// The `version` fields of the "VX10 version" lines among the JSON log lines.
std::vector<std::string> LoggedVersions(const std::string& output) {
  std::vector<std::string> versions;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // With exceptions turned off, a line that is not JSON parses to a discarded value, which is
    // not an object, so other output on stdout is skipped.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    // The "?" keeps a line that lacks the field apart from one that logs an empty version.
    if (json.is_object() && json.value("msg", "") == "VX10 version") versions.push_back(json.value("version", "?"));
  }
  return versions;
}

class VX10VersionCheckerTest : public ::testing::TestWithParam<CheckCase> {};

// Runs Validate and then CurrentVersion against one server, capturing stdout separately for each,
// so a logged version can be traced to the call that wrote it. googletest allows one stdout
// capture at a time, so the first has to be collected before the second begins.
TEST_P(VX10VersionCheckerTest, ValidatesAndReportsTheVersion) {
  const CheckCase& c = GetParam();
  AnsweringServer server(c.answer);
  const VX10VersionChecker checker(WellKnownURL(server.url()), kQuickRetries);

  ::testing::internal::CaptureStdout();
  const Status valid = checker.Validate();
  const std::vector<std::string> logged = LoggedVersions(::testing::internal::GetCapturedStdout());
  if (c.logged_version) {
    EXPECT_EQ(logged, std::vector<std::string>{*c.logged_version});
  } else {
    EXPECT_TRUE(logged.empty());
  }
  if (c.validate_error.empty()) {
    EXPECT_TRUE(valid) << valid.error().message();
  } else {
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().message(), c.validate_error);
  }

  ::testing::internal::CaptureStdout();
  const auto current = checker.CurrentVersion();
  // CurrentVersion hands the version back without logging it; the "VX10 version" line belongs to
  // Validate.
  EXPECT_TRUE(LoggedVersions(::testing::internal::GetCapturedStdout()).empty());
  if (c.current_fails) {
    ASSERT_FALSE(current);
    EXPECT_EQ(current.error().message(), c.current);
  } else {
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_EQ(*current, c.current);
  }

  // One request per call, no retry on an answer of any status.
  const auto requests = server.requests();
  // One request from Validate and one from CurrentVersion. kQuickRetries would allow three
  // retries, so retrying the 503 or 404 answer would push the count above two.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/console/.well-known");
    EXPECT_EQ(request.content_type, "");  // no header of our own
  }
}

// The two calls judge the same answer differently. For {} Validate logs an empty version and calls
// it incompatible, while CurrentVersion fails because the data is empty. With a productId alone
// the data is not empty, so CurrentVersion succeeds with "" and Validate still refuses. The name
// of a case becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VX10VersionCheckerTest,
    ::testing::Values(
        CheckCase{"Supported", {200, "application/json", R"({"version":"10.1.2508","productId":"vx10"})"},
                  "10.1.2508", "", "10.1.2508", false},
        CheckCase{"ContentTypeNotLookedAt", {200, "text/plain", R"({"version":"10.0.2503"})"},
                  "10.0.2503", "", "10.0.2503", false},
        CheckCase{"Unsupported", {200, "application/json", R"({"version":"10.4.2512"})"},
                  "10.4.2512", "vx8importer: incompatible VX10 version", "10.4.2512", false},
        CheckCase{"EmptyObject", {200, "application/json", "{}"},
                  "", "vx8importer: incompatible VX10 version", "vx8importer: well-known data is empty", true},
        CheckCase{"OnlyProductId", {200, "application/json", R"({"productId":"vx10"})"},
                  "", "vx8importer: incompatible VX10 version", "", false},
        CheckCase{"ErrorStatusShowsTrimmedBody", {503, "text/plain", " maintenance \n"},
                  std::nullopt, "fetch vx10 version maintenance", "fetch vx10 version maintenance", true},
        CheckCase{"ErrorStatusWithoutBody", {404, "", ""},
                  std::nullopt, "fetch vx10 version ", "fetch vx10 version ", true},
        CheckCase{"VersionNotAText", {200, "application/json", R"({"version":10.1})"}, std::nullopt,
                  "unmarshal well-known metadata: \"version\" is not a text",
                  "unmarshal well-known metadata: \"version\" is not a text", true}),
    [](const ::testing::TestParamInfo<CheckCase>& param_info) { return param_info.param.name; });

// "[1]" is valid JSON but not an object, and it fails with the same prefix as the empty and HTML
// bodies. The text after the prefix is left unchecked.
TEST(VX10VersionCheckerDecodeTest, BodyThatIsNotJsonFailsToUnmarshal) {
  for (const char* body : {"", "<html>", "[1]"}) {
    AnsweringServer server({200, "application/json", body});
    const VX10VersionChecker checker(WellKnownURL(server.url()), kQuickRetries);
    const auto current = checker.CurrentVersion();
    ASSERT_FALSE(current) << body;
    EXPECT_TRUE(current.error().message().starts_with("unmarshal well-known metadata: ")) << current.error().message();
  }
}

// Unlike an error status, a connection closed without an answer is retried: the first attempt plus
// retries = 3 makes 4 connections. The one-millisecond delay keeps the test short.
TEST(VX10VersionCheckerRetryTest, NoAnswerIsRetriedThreeMoreTimes) {
  HangUpServer server;
  const VX10VersionChecker checker(WellKnownURL(server.url()), kQuickRetries);

  const auto current = checker.CurrentVersion();

  ASSERT_FALSE(current);
  // This prefix has a capital VX10 and a colon, unlike the "fetch vx10 version " used for an error
  // status.
  EXPECT_TRUE(current.error().message().starts_with("fetch VX10 version: ")) << current.error().message();
  EXPECT_EQ(server.connections(), 4);
}

}  // namespace
}  // namespace vx8importer
