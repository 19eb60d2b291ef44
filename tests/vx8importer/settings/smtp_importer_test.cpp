// The mail settings importer, both target forms, against the MongoDB stand-in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_importer_test_base.h"
#include "vx8importer/settings/smtp_importer.h"

namespace {

using settingstest::Canonical;
using settingstest::kRootAccount;
using settingstest::SettingsImportersTest;
using settingstest::Succeeded;
using namespace vx8importer;

class SMTPImporterTest : public SettingsImportersTest {
 protected:
  Result<SMTPImporter> NewImporter() { return newSMTPImporter(data_.path(), store_->client()); }

  // The general configuration entry of the root account without its generated `_id`.
  std::vector<std::string> GeneralEntries() {
    std::vector<std::string> entries;
    for (const std::string& entry : store_->All("tbl_config_general")) {
      const std::size_t key = entry.find(R"(, "configKey")");
      entries.push_back(key == std::string::npos ? entry : std::string("{").append(entry, key + 1));
    }
    return entries;
  }

  const std::string kStoredConfig = R"({"_id": {"$oid": "65a000000000000000000001"}, "account_id": "root",
      "email_config": {"enabled": false, "connectionType": "SSL", "authMode": "", "legacy": 1},
      "device_api": {"ssl": {"$numberInt": "0"}}})";
};

TEST_F(SMTPImporterTest, OlderTargetGetsTheFlatFormInBothPlaces) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("onp_config", kStoredConfig);
  data_.Write("settings.json",
              R"({"@class":"ServerSettings","smtp":{"enabled":true,"protocol":"smtpServer",)"
              R"("smtpServer":{"senderEmail":"noreply@vx8.example.com","senderName":"VX8","username":"mailer",)"
              R"("password":"pa$$ \"word\"","server":"smtp.example.com","port":587,"connectionType":"","authMode":""},)"
              R"("microsoft365":{"directoryId":"d","userId":"u","applicationId":"a","mode":{"type":"secret","clientSecret":"cs"}}}})");
  auto importer = NewImporter();
  ASSERT_TRUE(importer.has_value()) << importer.error().message();
  ASSERT_TRUE(Succeeded(importer->Import()));

  // The stored connection type stands in for the backup's empty one; no
  // authentication mode anywhere gives "LOGIN"; the password is copied as it is.
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{Canonical(R"({
      "_id": {"$oid": "65a000000000000000000001"}, "account_id": "root",
      "email_config": {"enabled": true, "senderEmail": "noreply@vx8.example.com", "senderName": "VX8",
                       "username": "mailer", "password": "pa$$ \"word\"", "server": "smtp.example.com",
                       "port": {"$numberInt": "587"}, "connectionType": "SSL", "authMode": "LOGIN"},
      "device_api": {"ssl": {"$numberInt": "0"}}})")});
  // The general entry takes the backup's connection type as it is.
  EXPECT_EQ(GeneralEntries(), std::vector<std::string>{Canonical(R"({"configKey": "root", "objectValue": {
      "host": "smtp.example.com", "port": {"$numberInt": "587"}, "username": "mailer",
      "password": "pa$$ \"word\"", "connectionType": "", "from": "noreply@vx8.example.com"}})")});
}

TEST_F(SMTPImporterTest, NewerTargetGetsBothKindsAndASecondRunOverwritesTheGeneralEntry) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("onp_config", kStoredConfig);
  data_.Write("settings.json", R"({"@class":"ServerSettings","smtp":{"protocol":"smtpServer","smtpServer":{"port":25}}})");
  auto first = NewImporter();
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(Succeeded(first->ImportV2()));

  // The second run's importer reads the backup it is given.
  data_.Write("settings.json",
              R"({"@class":"ServerSettings","smtp":{"enabled":true,"protocol":"microsoft365",)"
              R"("smtpServer":{"server":"smtp.example.com","port":3000000000},)"
              R"("microsoft365":{"directoryId":"dir-1","userId":"sender@example.com","applicationId":"app-1",)"
              R"("mode":{"type":"secret","clientSecret":"s3cret"}}}})");
  auto second = NewImporter();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  ASSERT_TRUE(Succeeded(second->ImportV2()));

  const std::string microsoft365 = R"("microsoft365": {"tenantId": "dir-1", "clientId": "app-1",
      "clientSecret": "s3cret", "senderEmail": "sender@example.com", "authenticationMode": "CLIENT_SECRET"})";
  EXPECT_EQ(store_->All("onp_config"), std::vector<std::string>{Canonical(R"({
      "_id": {"$oid": "65a000000000000000000001"}, "account_id": "root",
      "email_config": {"enabled": true, "protocol": "microsoft365",
        "smtpServer": {"senderEmail": "", "senderName": "", "username": "", "password": "",
                       "server": "smtp.example.com", "port": {"$numberLong": "3000000000"}, "authMode": "LOGIN",
                       "connectionType": "START_TLS"},
        )" + microsoft365 + R"(},
      "device_api": {"ssl": {"$numberInt": "0"}}})")});
  EXPECT_EQ(GeneralEntries(), std::vector<std::string>{Canonical(R"({"configKey": "root", "objectValue": {
      "enabled": true, "protocol": "microsoft365",
      "smtpServer": {"senderEmail": "", "senderName": "", "username": "", "password": "",
                     "server": "smtp.example.com", "port": {"$numberLong": "3000000000"}, "authMode": "",
                     "connectionType": ""},
      )" + microsoft365 + "}}")});
}

TEST_F(SMTPImporterTest, TheSettingsFileIsCheckedBeforeTheConfiguration) {
  store_->Insert("tbl_account", kRootAccount);
  for (const auto& run : {&SMTPImporter::Import, &SMTPImporter::ImportV2}) {
    data_.Write("settings.json", R"({"@class":"Settings"})");
    auto importer = NewImporter();
    ASSERT_TRUE(importer.has_value()) << importer.error().message();
    auto failed = ((*importer).*run)();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "vx8importer: settings file not found at " + SettingsPath());

    data_.Write("settings.json", R"({"@class":"ServerSettings"})");
    importer = NewImporter();
    ASSERT_TRUE(importer.has_value()) << importer.error().message();
    failed = ((*importer).*run)();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "vx8importer: onp config not found");
  }
  EXPECT_TRUE(store_->All("tbl_config_general").empty());
}

}  // namespace
