// The console and setup service clients against a real HTTP server.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "answering_server.h"
#include "memory_limit.h"
#include "service_process.h"
#include "vx8importer/clients/qel_console_client.h"
#include "vx8importer/clients/vantor_setup_client.h"

namespace vx8importer {
namespace {

using testing::Answer;
using testing::AnsweringServer;

struct ConsoleCase {
  std::string name;
  Answer answer;
  std::optional<bool> status;  // nullopt: the check fails
  std::string error;           // the failure's text, or a part of it
};

class ConsoleClientTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleClientTest, ChecksOpInitStatus) {
  const ConsoleCase& c = GetParam();
  AnsweringServer server(c.answer);
  // Trailing slashes of the base URL are dropped before the path is added.
  const QelConsoleClient client = NewQelConsoleClient(server.url() + "/console//");

  const auto checked = client.CheckOpInitStatus();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/console/op/init/status");
  EXPECT_EQ(requests[0].content_type, "application/json");
  if (c.status) {
    ASSERT_TRUE(checked) << checked.error().message();
    EXPECT_EQ(checked->Status, *c.status);
  } else {
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().message().find(c.error), std::string::npos) << checked.error().message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleClientTest,
    ::testing::Values(
        ConsoleCase{"JsonTrue", {200, "application/json", R"({"status":true})"}, true, ""},
        ConsoleCase{"JsonFalse", {200, "application/json", R"({"status":false,"other":1})"}, false, ""},
        ConsoleCase{"JsonTypeAnyCaseWithParameters", {200, "Application/JSON; charset=utf-8", R"({"status":true})"}, true, ""},
        ConsoleCase{"JsonSuffixType", {200, "application/problem+json", R"({"status":true})"}, true, ""},
        ConsoleCase{"TextJsonType", {200, "text/json", R"({"status":true})"}, true, ""},
        ConsoleCase{"PlainTextIsNotRead", {200, "text/plain", R"({"status":true})"}, false, ""},
        ConsoleCase{"NoContentTypeIsNotRead", {200, "", R"({"status":true})"}, false, ""},
        ConsoleCase{"JsonWithoutStatus", {200, "application/json", "{}"}, false, ""},
        ConsoleCase{"EmptyJsonBody", {200, "application/json", ""}, std::nullopt,
                    "decode op init status: unexpected end of JSON input"},
        ConsoleCase{"BrokenJson", {200, "application/json", "{\"status\":"}, std::nullopt,
                    "decode op init status: unexpected end of JSON input"},
        // The parser's own message would quote the text it stopped at.
        ConsoleCase{"BrokenJsonIsNotQuoted", {200, "application/json", R"({"status": s3cr3t})"}, std::nullopt,
                    "decode op init status: invalid JSON: syntax error at byte 12"},
        ConsoleCase{"StatusNotABoolean", {200, "application/json", R"({"status":"true"})"}, std::nullopt,
                    "decode op init status: \"status\" is not a boolean"},
        ConsoleCase{"Unavailable", {503, "application/json", R"({"status":true})"}, std::nullopt,
                    "unexpected status code: 503"},
        ConsoleCase{"CreatedIsNotOk", {201, "application/json", R"({"status":true})"}, std::nullopt,
                    "unexpected status code: 201"},
        ConsoleCase{"NoContentIsNotOk", {204, "", ""}, std::nullopt, "unexpected status code: 204"}),
    [](const ::testing::TestParamInfo<ConsoleCase>& param_info) { return param_info.param.name; });

TEST(ConsoleClientTransportTest, NoServerIsATransportError) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_NE(port, 0);
  const QelConsoleClient client = NewQelConsoleClient("http://127.0.0.1:" + std::to_string(port) + "/console");
  const auto checked = client.CheckOpInitStatus();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message().find("unexpected status code"), std::string::npos);
  EXPECT_NE(checked.error().message().find(std::to_string(port)), std::string::npos) << checked.error().message();
}

constexpr const char* kCert = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
constexpr const char* kKey = "-----BEGIN PRIVATE KEY-----\nkey-Secret-99\n-----END PRIVATE KEY-----\n";

struct SetupCase {
  std::string name;
  Answer answer;
  std::string error;  // "" when the call succeeds
};

class SetupClientTest : public ::testing::TestWithParam<SetupCase> {
 protected:
  void ExpectOutcome(const Status& outcome) const {
    const SetupCase& c = GetParam();
    if (c.error.empty()) {
      EXPECT_TRUE(outcome) << outcome.error().message();
      return;
    }
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().message().find(c.error), std::string::npos) << outcome.error().message();
    EXPECT_EQ(outcome.error().message().find("key-Secret-99"), std::string::npos);
  }
};

TEST_P(SetupClientTest, UploadsCertificateAndKey) {
  AnsweringServer server(GetParam().answer);
  const VantorSetupClient client = NewVantorSetupClient(server.url() + "/");

  ExpectOutcome(client.PostSSLConfig({.ServerCert = kCert, .PrivateKey = kKey}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/setup/uploadcert");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].body,
            R"({"crt":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",)"
            R"("key":"-----BEGIN PRIVATE KEY-----\nkey-Secret-99\n-----END PRIVATE KEY-----\n"})");
}

TEST_P(SetupClientTest, SwitchesToHttps) {
  AnsweringServer server(GetParam().answer);
  const VantorSetupClient client = NewVantorSetupClient(server.url());

  ExpectOutcome(client.SwithHttps());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/setup/https_switch");
  EXPECT_EQ(requests[0].content_type, "application/json");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupClientTest,
    ::testing::Values(SetupCase{"Ok", {200, "application/json", R"({"status":"ok"})"}, ""},
                      SetupCase{"OkWithoutJson", {200, "text/plain", "done"}, ""},
                      SetupCase{"OkWithBrokenJson", {200, "application/json", "{"}, "decode setup status: "},
                      SetupCase{"Created", {201, "application/json", R"({"status":"ok"})"}, "unexpected status code: 201"},
                      SetupCase{"NoContent", {204, "", ""}, "unexpected status code: 204"},
                      SetupCase{"ServerError", {500, "text/plain", "boom"}, "unexpected status code: 500"}),
    [](const ::testing::TestParamInfo<SetupCase>& param_info) { return param_info.param.name; });

}  // namespace
TEST(SetupClientRedirectTest, TheKeyGoesToTheConfiguredUrlOnly) {
  AnsweringServer elsewhere({200, "application/json", R"({"status":"ok"})"});
  AnsweringServer server({307, "", "", elsewhere.url() + "/setup/uploadcert"});
  const VantorSetupClient client = NewVantorSetupClient(server.url());

  const Status posted = client.PostSSLConfig({.ServerCert = kCert, .PrivateKey = kKey});

  ASSERT_FALSE(posted);
  EXPECT_NE(posted.error().message().find("answered with status 307, a redirect to \"" + elsewhere.url() +
                                          "/setup/uploadcert\"; redirects are not followed"),
            std::string::npos)
      << posted.error().message();
  EXPECT_EQ(posted.error().message().find("key-Secret-99"), std::string::npos);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(elsewhere.requests().empty()) << "the certificate and key were sent to the redirect's target";
}

TEST(ConsoleClientLimitTest, AnEndlessAnswerFailsWithinABoundedMemory) {
  httptest::TestServer server;
  server->Get("/op/init/status", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      static const std::string chunk = "[" + std::string(64 * 1024, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });

  const auto run = testsupport::RunWithMemoryGrowthLimit(64 << 20, [&] {
    const auto checked = NewQelConsoleClient(server.url()).CheckOpInitStatus();
    if (checked) return 1;
    return checked.error().message().find("the answer is longer than the limit of") == std::string::npos ? 2 : 0;
  });

  EXPECT_EQ(run.exit_code, 0) << "1: the check passed, 2: another error, -1: the memory limit was reached";
}

}  // namespace vx8importer
