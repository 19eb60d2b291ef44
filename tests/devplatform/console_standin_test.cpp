// The console stand-in's own endpoints and the setup service, over real
// sockets against the vx8-devconsole program.

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "console_server.h"
#include "test_http.h"

namespace {

using devplatform_test::HttpRequest;
using devplatform_test::Send;
using testsupport::ConsoleServer;

nlohmann::json Json(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

TEST(ConsoleStandIn, AnswersWhatItWasStartedWith) {
  const auto console = ConsoleServer::Start({.version = "10.0.2503",
                                             .product_id = "vx10-test",
                                             .init_status = false,
                                             .logger_max_size_mbs = 7,
                                             .logger_max_age_days = 3,
                                             .logger_max_backups = 2,
                                             .logger_log_level = "debug"});
  ASSERT_TRUE(console) << console.error().message();
  const std::string base = (*console)->console_url();

  const auto well_known = Send({.url = base + "/console/.well-known"});
  EXPECT_EQ(well_known.status, 200) << well_known.error;
  EXPECT_EQ(Json(well_known.body), (nlohmann::json{{"version", "10.0.2503"}, {"productId", "vx10-test"}}));

  const auto status = Send({.url = base + "/console/op/init/status"});
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.Header("Content-Type"), "application/json");
  EXPECT_EQ(Json(status.body), (nlohmann::json{{"status", false}}));

  const auto trace_log = Send({.url = base + "/console/op/internal/trace-log"});
  EXPECT_EQ(trace_log.status, 200);
  EXPECT_EQ(Json(trace_log.body), (nlohmann::json{{"loggerMaxSizeInMBs", 7},
                                                  {"loggerMaxAgeInDays", 3},
                                                  {"loggerMaxBackups", 2},
                                                  {"loggerLogLevel", "debug"}}));

  // Started without an object store: its path says so instead of hanging.
  const auto files = Send({.url = base + "/vantor/files/zncore/x"});
  EXPECT_EQ(files.status, 503);
  EXPECT_EQ(devplatform_test::XmlElement(files.body, "Code"), "ServiceUnavailable");
}

TEST(SetupStandIn, RecordsEachRequestInOrderAndKeepsTheKeyOutOfTheLog) {
  const auto console = ConsoleServer::Start();
  ASSERT_TRUE(console) << console.error().message();
  const std::string key = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANsecretmaterial\n-----END PRIVATE KEY-----\n";
  const std::string upload = nlohmann::json{{"crt", "-----BEGIN CERTIFICATE-----\nMIIC\n"}, {"key", key}}.dump();

  const auto uploaded = Send({.method = "POST",
                              .url = (*console)->setup_url() + "/setup/uploadcert",
                              .body = upload,
                              .headers = {{"Content-Type", "application/json"}}});
  EXPECT_EQ(uploaded.status, 200) << uploaded.error;
  EXPECT_EQ(uploaded.Header("Content-Type"), "application/json");
  const auto switched = Send({.url = (*console)->setup_url() + "/setup/https_switch"});
  EXPECT_EQ(switched.status, 200);
  EXPECT_EQ(Json(switched.body).value("status", ""), "ok");

  const auto requests = (*console)->SetupRequests();
  ASSERT_TRUE(requests) << requests.error().message();
  ASSERT_EQ(requests->size(), 2u);
  EXPECT_EQ((*requests)[0].method, "POST");
  EXPECT_EQ((*requests)[0].path, "/setup/uploadcert");
  EXPECT_EQ((*requests)[0].content_type, "application/json");
  EXPECT_EQ((*requests)[0].body, upload);
  EXPECT_EQ((*requests)[1].method, "GET");
  EXPECT_EQ((*requests)[1].path, "/setup/https_switch");
  EXPECT_EQ((*requests)[1].body, "");

  for (const auto& entry : std::filesystem::directory_iterator((*console)->record_dir())) {
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
  }
  EXPECT_EQ((*console)->Log().find("secretmaterial"), std::string::npos) << (*console)->Log();
}

}  // namespace
