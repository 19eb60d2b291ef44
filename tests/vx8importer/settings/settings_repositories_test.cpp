// The four settings repositories against the MongoDB stand-in: what each
// operation stores, key by key with its BSON type, and what it leaves alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/mongodb/collection_ops.h"
#include "settings_store.h"
#include "vx8importer/settings/vx10_account_repository.h"
#include "vx8importer/settings/vx10_onp_config_repository.h"
#include "vx8importer/settings/vx10_regcode_repository.h"
#include "vx8importer/settings/vx10_tbl_config_general_repository.h"

namespace {

using settingstest::Canonical;
using settingstest::SettingsStore;
using namespace vx8importer;

constexpr const char* kConfigID = "65a000000000000000000001";

// An on-premises configuration as the console stores it, with a key of its
// own in every part that the repository must leave alone or drop.
const std::string kStoredConfig = R"({
  "_id": {"$oid": "65a000000000000000000001"},
  "account_id": "root",
  "email_config": {"enabled": true, "server": "old.example.com", "port": {"$numberInt": "25"}, "legacy": "x"},
  "ssl_configuration": {
    "custom_domain": {"certification": "OLD-CERT", "private_Key": "OLD-KEY", "expired_date": {"$numberLong": "5"},
                      "issued_date": {"$numberLong": "4"}, "cert_info": "old", "url": "https://old", "domain": "old",
                      "extra": "dropped with the custom domain"},
    "option": "current_ip",
    "server_ip_url": "http://old-ip",
    "note": "kept"},
  "device_api": {"server_url": "http://old:8008", "instance_url": "http://old:8009", "ssl": {"$numberInt": "0"},
                 "note": "kept"},
  "created": {"$date": {"$numberLong": "1700000000000"}}
})";

// kStoredConfig with another `email_config`, in canonical form.
std::string StoredConfigWithEmail(const std::string& email_config) {
  std::string doc = kStoredConfig;
  const std::string stored =
      R"("email_config": {"enabled": true, "server": "old.example.com", "port": {"$numberInt": "25"}, "legacy": "x"})";
  doc.replace(doc.find(stored), stored.size(), R"("email_config": )" + email_config);
  return Canonical(doc);
}

class SettingsRepositoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = SettingsStore::Start();
    ASSERT_TRUE(store.has_value()) << store.error().message();
    store_ = std::move(*store);
  }

  VX10OnpConfigDocument FoundConfig() {
    auto found = newVX10OnpConfigRepository(store_->client()).FindByAccountID("root");
    EXPECT_TRUE(found.has_value()) << found.error().message();
    EXPECT_TRUE(found.has_value() && found->has_value());
    return found.has_value() && found->has_value() ? **found : VX10OnpConfigDocument{};
  }

  std::unique_ptr<SettingsStore> store_;
};

TEST_F(SettingsRepositoriesTest, RootAccountIsTheOneWhoseIdIsItsOwnDefaultAccount) {
  const VX10AccountRepository accounts = newVX10AccountRepository(store_->client());

  auto none = accounts.FindRootAccount();
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(errors::Is(none.error(), mongodb::ErrNoDocuments));
  EXPECT_TRUE(errors::IsNotFound(none.error()));

  store_->Insert("tbl_account", R"({"_id": "tenant", "account_default": "root"})");
  store_->Insert("tbl_account", R"({"_id": "root", "account_default": "root", "name": "Root"})");
  store_->Insert("tbl_account", R"({"_id": "other", "account_default": "tenant"})");
  auto root = accounts.FindRootAccount();
  ASSERT_TRUE(root.has_value()) << root.error().message();
  EXPECT_EQ(root->ID, "root");
}

TEST_F(SettingsRepositoriesTest, FindByAccountIDReadsBothFormsAndFindsNoneForAnotherAccount) {
  store_->Insert("onp_config", kStoredConfig);
  const VX10OnpConfigRepository configs = newVX10OnpConfigRepository(store_->client());

  auto missing = configs.FindByAccountID("nobody");
  ASSERT_TRUE(missing.has_value()) << missing.error().message();
  EXPECT_FALSE(missing->has_value());

  const VX10OnpConfigDocument config = FoundConfig();
  EXPECT_EQ(config.ID.Hex(), kConfigID);
  EXPECT_EQ(config.SMTPConfiguration.Port, 25);
  EXPECT_EQ(config.SSLConfig.CustomDomain.PrivateKey, "OLD-KEY");
  EXPECT_EQ(config.SSLConfig.ServerIpUrl, "http://old-ip");
  EXPECT_EQ(config.DeviceApi.InstanceUrl, "http://old:8009");

  auto v2 = configs.FindByAccountIDV2("root");
  ASSERT_TRUE(v2.has_value()) << v2.error().message();
  ASSERT_TRUE(v2->has_value());
  EXPECT_TRUE((*v2)->SMTPConfiguration.Enabled);
  EXPECT_FALSE((*v2)->SMTPConfiguration.SMTPServer.has_value());  // no such key stored: absent
}

TEST_F(SettingsRepositoriesTest, AStoredValueOfAnotherTypeFailsTheRead) {
  store_->Insert("onp_config", R"({"account_id": "root", "email_config": {"port": "25"}})");
  auto found = newVX10OnpConfigRepository(store_->client()).FindByAccountID("root");
  ASSERT_FALSE(found.has_value());
  EXPECT_NE(found.error().message().find("email_config.port"), std::string::npos) << found.error().message();
}

TEST_F(SettingsRepositoriesTest, SMTPUpdatesReplaceTheWholeEmailConfigInTheirForm) {
  store_->Insert("onp_config", kStoredConfig);
  const VX10OnpConfigRepository configs = newVX10OnpConfigRepository(store_->client());
  const auto id = *document::ObjectId::FromHex(kConfigID);

  // Every key of the form is written, empty ones included; the stored key the
  // form does not name is gone.
  ASSERT_TRUE(configs.UpdateSMTPConfiguration(
      id, {.Enabled = true, .SenderEmail = "a@example.com", .Password = "p@ss", .Port = 587, .AuthMode = "LOGIN"}));
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{StoredConfigWithEmail(R"({
    "enabled": true, "senderEmail": "a@example.com", "senderName": "", "username": "", "password": "p@ss",
    "server": "", "port": {"$numberInt": "587"}, "connectionType": "", "authMode": "LOGIN"})")});

  // The newer form: authMode before connectionType, a port beyond 32 bits
  // as a 64-bit integer, an absent sub-record as null.
  VX10SMTPConfigDocumentV2 v2{.Enabled = true, .Protocol = "smtpServer"};
  v2.SMTPServer = VX10SMTPBasicConfigurationV2{.Server = "s", .Port = 3000000000, .AuthMode = "A", .ConnectionType = "C"};
  ASSERT_TRUE(configs.UpdateSMTPConfigurationV2(id, v2));
  const std::string expected = StoredConfigWithEmail(R"({"enabled": true, "protocol": "smtpServer",
    "smtpServer": {"senderEmail": "", "senderName": "", "username": "", "password": "", "server": "s",
                   "port": {"$numberLong": "3000000000"}, "authMode": "A", "connectionType": "C"},
    "microsoft365": null})");
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{expected});

  // No upsert: an identifier that matches nothing writes nothing.
  ASSERT_TRUE(configs.UpdateSMTPConfiguration(document::ObjectId::Generate(), {.Enabled = true}));
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{expected});
}

TEST_F(SettingsRepositoriesTest, SSLAndDeviceApiUpdatesWriteOnlyTheirKeys) {
  store_->Insert("onp_config", kStoredConfig);
  const VX10OnpConfigRepository configs = newVX10OnpConfigRepository(store_->client());

  VX10OnpConfigDocument config = FoundConfig();
  config.SSLConfig.CustomDomain = {.Certification = "CERT", .PrivateKey = "KEY", .ExpiredDate = 20,
                                   .IssuedDate = 10, .CertInfo = "info", .Url = "https://vx8:8443",
                                   .Domain = "vx8:8443"};
  config.SSLConfig.Option = "custom_domain";
  config.SSLConfig.ServerIpUrl = "http://not-written";
  config.DeviceApi = {.ServerUrl = "https://vx8:8443:443", .InstanceUrl = "https://vx8:8443:8009", .Ssl = 1};
  ASSERT_TRUE(configs.UpdateSSLConfig(config, /*custom_domain=*/true));
  ASSERT_TRUE(configs.UpdateDeviceApi(config));

  const std::string after_https = Canonical(R"({
    "_id": {"$oid": "65a000000000000000000001"},
    "account_id": "root",
    "email_config": {"enabled": true, "server": "old.example.com", "port": {"$numberInt": "25"}, "legacy": "x"},
    "ssl_configuration": {
      "custom_domain": {"certification": "CERT", "private_Key": "KEY", "expired_date": {"$numberLong": "20"},
                        "issued_date": {"$numberLong": "10"}, "cert_info": "info", "url": "https://vx8:8443",
                        "domain": "vx8:8443"},
      "option": "custom_domain", "server_ip_url": "http://old-ip", "note": "kept"},
    "device_api": {"server_url": "https://vx8:8443:443", "instance_url": "https://vx8:8443:8009",
                   "ssl": {"$numberInt": "1"}, "note": "kept"},
    "created": {"$date": {"$numberLong": "1700000000000"}}
  })");
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{after_https});

  config.SSLConfig.CustomDomain = {.Certification = "not written"};
  config.SSLConfig.Option = "current_ip";
  config.SSLConfig.ServerIpUrl = "http://vx8";
  ASSERT_TRUE(configs.UpdateSSLConfig(config, /*custom_domain=*/false));
  auto stored = store_->All("onp_config");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].find(R"("certification" : "CERT")"), std::string::npos) << stored[0];
  EXPECT_NE(stored[0].find(R"("option" : "current_ip", "server_ip_url" : "http://vx8")"), std::string::npos)
      << stored[0];

  // A configuration without an account is never written.
  const std::string before = stored[0];
  config.AccountID = " ";
  config.SSLConfig.ServerIpUrl = "http://blank-account";
  config.DeviceApi.Ssl = 0;
  ASSERT_TRUE(configs.UpdateSSLConfig(config, false));
  ASSERT_TRUE(configs.UpdateDeviceApi(config));
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{before});
  // And a verification compares nothing for it: the stored keys differ from
  // it, yet there is nothing the import would have set.
  for (const auto& compared : {configs.CompareSSLConfig(config, false), configs.CompareDeviceApi(config)}) {
    ASSERT_TRUE(compared) << compared.error().message();
    EXPECT_FALSE(compared->has_value());
  }
  config.AccountID = "root";
  const auto ssl = configs.CompareSSLConfig(config, false);
  const auto device_api = configs.CompareDeviceApi(config);
  ASSERT_TRUE(ssl && ssl->has_value() && device_api && device_api->has_value());
  EXPECT_EQ((*ssl)->differing_keys, std::vector<std::string>{"ssl_configuration.server_ip_url"});
  EXPECT_EQ((*device_api)->differing_keys, std::vector<std::string>{"device_api.ssl"});
}

TEST_F(SettingsRepositoriesTest, RegCodeUpdateWritesOnlyTheCodeAndOnlyWhenThereIsOne) {
  const std::string stored = R"({"_id": {"$oid": "65a0000000000000000000aa"}, "account_id": "root",
    "mobile_regcode": "OLD", "created": {"$date": {"$numberLong": "1600000000123"}}})";
  store_->Insert("mobile_regcodes", stored);
  const VX10RegCodeRepository regcodes = newVX10RegCodeRepository(store_->client());

  auto blank = regcodes.FindByAccountID("");
  ASSERT_TRUE(blank.has_value()) << blank.error().message();
  EXPECT_FALSE(blank->has_value());
  EXPECT_EQ(store_->Operations("mobile_regcodes"), std::vector<std::string>{"insert"})
      << "a blank account was looked up";

  auto found = regcodes.FindByAccountID("root");
  ASSERT_TRUE(found.has_value()) << found.error().message();
  ASSERT_TRUE(found->has_value());
  VX10RegcodeDocument doc = **found;
  EXPECT_EQ(doc.Created.UnixMilli(), 1600000000123);

  doc.RegCode = " \t";
  ASSERT_TRUE(regcodes.Update(doc));
  EXPECT_EQ(store_->All("mobile_regcodes"), std::vector<std::string>{Canonical(stored)});

  doc.RegCode = "NEW-CODE";
  doc.Created = document::DateTime::FromUnixMilli(1);  // never written
  ASSERT_TRUE(regcodes.Update(doc));
  EXPECT_EQ(store_->All("mobile_regcodes"), std::vector<std::string>{Canonical(R"({
    "_id": {"$oid": "65a0000000000000000000aa"}, "account_id": "root", "mobile_regcode": "NEW-CODE",
    "created": {"$date": {"$numberLong": "1600000000123"}}})")});

  // A document that has gone is not created again.
  doc.ID = document::ObjectId::Generate();
  ASSERT_TRUE(regcodes.Update(doc));
  EXPECT_EQ(store_->All("mobile_regcodes").size(), 1u);
}

TEST_F(SettingsRepositoriesTest, GeneralConfigurationEntryIsCreatedOnceAndThenOverwritten) {
  const VX10TblConfigGeneralRepository general = newVX10TblConfigGeneralRepository(store_->client());
  store_->Insert("tbl_config_general", R"({"configKey": "other", "objectValue": 1})");

  ASSERT_TRUE(general.UpdateTblSMTPConfiguration(
      "root", {.Host = "h1", .Port = 25, .Username = "u", .Password = "p", .ConnectionType = "", .From = "f"}));
  auto entries = store_->All("tbl_config_general");
  ASSERT_EQ(entries.size(), 2u);
  // The entry gets an identifier from the server, then the filter's key and the value.
  const std::size_t id_end = entries[1].find(R"(, "configKey")");
  ASSERT_NE(id_end, std::string::npos) << entries[1];
  EXPECT_TRUE(entries[1].starts_with(R"({ "_id" : { "$oid" : ")")) << entries[1];
  const std::string id = entries[1].substr(0, id_end);
  EXPECT_EQ(entries[1].substr(id_end + 1), Canonical(R"({"configKey": "root", "objectValue": {"host": "h1",
    "port": {"$numberInt": "25"}, "username": "u", "password": "p", "connectionType": "", "from": "f"}})").substr(1));

  VX10TblSMTPConfigurationV2 v2{.Enabled = true, .Protocol = "smtpServer"};
  v2.SMTPServer = VX10TblSMTPBasicConfiguration{.Server = "h2", .Port = 465, .AuthMode = "LOGIN"};
  ASSERT_TRUE(general.UpdateTblSMTPConfigurationV2("root", v2));

  // Still one entry for the key, with the same identifier; only objectValue changed.
  entries = store_->All("tbl_config_general");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], id + "," + Canonical(R"({"configKey": "root", "objectValue": {
    "enabled": true, "protocol": "smtpServer",
    "smtpServer": {"senderEmail": "", "senderName": "", "username": "", "password": "", "server": "h2",
                   "port": {"$numberInt": "465"}, "authMode": "LOGIN", "connectionType": ""},
    "microsoft365": null}})").substr(1));
}

}  // namespace
