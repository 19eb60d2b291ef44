// The secure connection importer against the MongoDB stand-in and an
// in-test setup service.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings_importer_test_base.h"
#include "settings_setup_service.h"
#include "common/redis/client.h"
#include "vx8importer/clients/vantor_setup_client.h"
#include "vx8importer/run/settings_steps.h"
#include "vx8importer/settings/secureconfig_importer.h"

namespace {

using settingstest::Canonical;
using settingstest::kRootAccount;
using settingstest::SettingsImportersTest;
using settingstest::SetupRequest;
using settingstest::SetupService;
using settingstest::Succeeded;
using namespace vx8importer;

const std::string kCertificates =
    R"({"id":"other","cert":"OTHER","privateKey":"OTHER-KEY","validFrom":1,"validTo":2,"info":"o"})" "\n"
    R"({"id":"cert-1","cert":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",)"
    R"("privateKey":"-----BEGIN PRIVATE KEY-----\nSECRETKEY\n-----END PRIVATE KEY-----\n",)"
    R"("validFrom":1700000000000,"validTo":1800000000000,"info":"CN=vx8.example.com"})" "\n";

std::string ServerSettings(bool https, const std::string& serverUrl, const std::string& certId = "cert-1") {
  return std::string(R"({"@class":"ServerSettings","id":"srv","https":{"enabled":)") + (https ? "true" : "false") +
         R"(,"certId":")" + certId + R"("},"serverUrl":")" + serverUrl + R"("})";
}

// The root account's configuration with the given device API URLs.
std::string StoredConfig(const std::string& serverUrl, const std::string& instanceUrl) {
  return R"({"_id": {"$oid": "65a000000000000000000001"}, "account_id": "root",
      "email_config": {"enabled": true},
      "ssl_configuration": {
        "custom_domain": {"certification": "OLD", "private_Key": "OLD-KEY", "expired_date": {"$numberLong": "2"},
                          "issued_date": {"$numberLong": "1"}, "cert_info": "old", "url": "https://old",
                          "domain": "old"},
        "option": "current_ip", "server_ip_url": "http://10.0.0.5"},
      "device_api": {"server_url": ")" + serverUrl + R"(", "instance_url": ")" + instanceUrl +
         R"(", "ssl": {"$numberInt": "0"}}})";
}

class SecureConfigImporterTest : public SettingsImportersTest {
 protected:
  // Runs the importer against a setup service answering with the given statuses.
  Status Import(int upload_status = 200, int switch_status = 200) {
    setup_ = std::make_unique<SetupService>(upload_status, switch_status);
    const VantorSetupClient client = NewVantorSetupClient(setup_->url());
    auto importer = newSecureConfigImporter(data_.path(), store_->client(), client);
    if (!importer) return Fail(importer.error());
    return importer->Import();
  }

  std::vector<std::string> SetupCalls() const {
    std::vector<std::string> calls;
    for (const SetupRequest& request : setup_->requests()) calls.push_back(request.method + " " + request.path);
    return calls;
  }

  std::unique_ptr<SetupService> setup_;
};

// The run's steps check the backup before the first write and then write
// what the check read: a settings file that changed in between changes
// nothing.
TEST_F(SecureConfigImporterTest, TheRunsStepWritesWhatItsCheckRead) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("onp_config", StoredConfig("http://old:8008", "https://old:8009/instances"));
  data_.Write("settings.json", ServerSettings(false, "http://checked.example.com"));
  const VantorSetupClient setup = NewVantorSetupClient("http://127.0.0.1:9");
  const redis::Client cache = redis::NewClient({.Address = "127.0.0.1:9"});
  const SettingsSteps steps(data_.path(), TargetGeneration::kFrom2508, store_->client(), cache, setup);

  ASSERT_TRUE(Succeeded(steps.ImportSecureConnection(Pass::kPreview)));
  data_.Write("settings.json", ServerSettings(false, "http://rewritten.example.com"));
  ASSERT_TRUE(Succeeded(steps.ImportSecureConnection(Pass::kImport)));

  const std::vector<std::string> stored = store_->All("onp_config");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].find("http://checked.example.com:8008"), std::string::npos) << stored[0];
  EXPECT_EQ(stored[0].find("rewritten"), std::string::npos) << stored[0];
}

TEST_F(SecureConfigImporterTest, PlainSourceRecordsItsAddressAndKeepsTheStoredPorts) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("onp_config", StoredConfig("http://old:8008", "https://old:8009/instances"));
  data_.Write("settings.json", ServerSettings(false, "http://vx8.example.com"));

  ASSERT_TRUE(Succeeded(Import()));
  EXPECT_TRUE(SetupCalls().empty());
  std::string expected = StoredConfig("http://vx8.example.com:8008", "http://vx8.example.com:8009");
  expected.replace(expected.find(R"("option": "current_ip", "server_ip_url": "http://10.0.0.5")"),
                   std::string_view(R"("option": "current_ip", "server_ip_url": "http://10.0.0.5")").size(),
                   R"("option": "current_ip", "server_ip_url": "http://vx8.example.com")");
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{Canonical(expected)});

  // Stored URLs without ports take 80.
  store_->Drop("onp_config");
  store_->Insert("onp_config", StoredConfig("http://old", ""));
  ASSERT_TRUE(Succeeded(Import()));
  ASSERT_EQ(store_->All("onp_config").size(), 1u);
  EXPECT_NE(store_->All("onp_config")[0].find(
                R"("server_url" : "http://vx8.example.com:80", "instance_url" : "http://vx8.example.com:80")"),
            std::string::npos)
      << store_->All("onp_config")[0];
}

TEST_F(SecureConfigImporterTest, HTTPSSourceInstallsTheCertificateSwitchesThenWritesTheCustomDomain) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("onp_config", StoredConfig("https://old", ""));
  data_.Write("settings.json", ServerSettings(true, "https://vx8.example.com:8443"));
  data_.Write("certificate.json", kCertificates);

  ASSERT_TRUE(Succeeded(Import()));
  ASSERT_EQ(SetupCalls(), (std::vector<std::string>{"POST /setup/uploadcert", "GET /setup/https_switch"}));
  EXPECT_EQ(setup_->requests()[0].body,
            R"({"crt":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",)"
            R"("key":"-----BEGIN PRIVATE KEY-----\nSECRETKEY\n-----END PRIVATE KEY-----\n"})");

  // The certificate replaces the custom domain (`url` and `domain` with the
  // backup's port), `server_ip_url` stays, and the device API URLs carry the
  // backup's host with the default port, never two ports.
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{Canonical(R"({
      "_id": {"$oid": "65a000000000000000000001"}, "account_id": "root",
      "email_config": {"enabled": true},
      "ssl_configuration": {
        "custom_domain": {"certification": "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
                          "private_Key": "-----BEGIN PRIVATE KEY-----\nSECRETKEY\n-----END PRIVATE KEY-----\n",
                          "expired_date": {"$numberLong": "1800000000000"},
                          "issued_date": {"$numberLong": "1700000000000"}, "cert_info": "CN=vx8.example.com",
                          "url": "https://vx8.example.com:8443", "domain": "vx8.example.com:8443"},
        "option": "custom_domain", "server_ip_url": "http://10.0.0.5"},
      "device_api": {"server_url": "https://vx8.example.com:443",
                     "instance_url": "https://vx8.example.com:443", "ssl": {"$numberInt": "1"}}})")});
}

TEST_F(SecureConfigImporterTest, NothingIsWrittenWhenTheInputIsBrokenOrTheSetupServiceRefuses) {
  struct Case {
    std::string name;
    std::string settings;
    std::string stored_server_url;
    int upload_status;
    int switch_status;
    std::string error;  // "@" stands for the data folder, "%" for the setup service's URL
    std::vector<std::string> calls;
  };
  const std::vector<std::string> upload{"POST /setup/uploadcert"};
  const std::vector<std::string> both{"POST /setup/uploadcert", "GET /setup/https_switch"};
  const Case cases[] = {
      {"unknown certificate", ServerSettings(true, "https://vx8", "CERT-1"), "http://old", 200, 200,
       "vx8importer: certificates file not found at @/certificate.json", {}},
      {"backup server URL does not parse", ServerSettings(true, "://vx8"), "http://old", 200, 200,
       R"(parse "://vx8": missing protocol scheme)", {}},
      {"stored URL does not parse, HTTPS", ServerSettings(true, "https://vx8"), "http://old:80a", 200, 200,
       R"(parse "http://old:80a": invalid port ":80a" after host)", {}},
      {"stored URL does not parse, plain", ServerSettings(false, "http://vx8"), "http://[::1", 200, 200,
       R"(parse "http://[::1": missing ']' in host)", {}},
      {"blank server URL, HTTPS", ServerSettings(true, " "), "http://old", 200, 200,
       "vx8importer: serverUrl cannot be empty", {}},
      {"blank server URL, plain", ServerSettings(false, ""), "http://old", 200, 200,
       "vx8importer: serverUrl cannot be empty", {}},
      {"upload refused", ServerSettings(true, "https://vx8"), "http://old", 500, 200,
       "failed to post ssl config: unexpected status code: 500", upload},
      {"switch refused", ServerSettings(true, "https://vx8"), "http://old", 200, 500,
       "unable to switch ssl config: unexpected status code: 500", both},
      // The certificate and key go to the configured service or nowhere.
      {"upload redirected", ServerSettings(true, "https://vx8"), "http://old", 307, 200,
       "failed to post ssl config: POST \"%/setup/uploadcert\": answered with status 307, a redirect; "
       "redirects are not followed",
       upload},
  };
  store_->Insert("tbl_account", kRootAccount);
  data_.Write("certificate.json", kCertificates);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->Drop("onp_config");
    const std::string stored = StoredConfig(c.stored_server_url, "");
    store_->Insert("onp_config", stored);
    data_.Write("settings.json", c.settings);

    auto failed = Import(c.upload_status, c.switch_status);
    ASSERT_FALSE(failed.has_value());
    std::string error = c.error;
    if (const std::size_t at = error.find('@'); at != std::string::npos) error.replace(at, 1, data_.path());
    if (const std::size_t at = error.find('%'); at != std::string::npos) error.replace(at, 1, setup_->url());
    EXPECT_EQ(failed.error().message(), error);
    EXPECT_EQ(failed.error().message().find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(SetupCalls(), c.calls);
    EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{Canonical(stored)});
  }
}

TEST_F(SecureConfigImporterTest, TheTargetIsCheckedBeforeTheBackup) {
  auto failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "find root account: mongo: no documents in result");

  store_->Insert("tbl_account", kRootAccount);
  failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "vx8importer: vx10 config not found");

  store_->Insert("onp_config", StoredConfig("http://old", ""));
  failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "vx8importer: settings file not found at " + SettingsPath());
  EXPECT_TRUE(SetupCalls().empty());
}

}  // namespace
