// The registration code importer on a backup data folder, against the
// MongoDB stand-in and a throw-away redis-server.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/redis/client.h"
#include "raw_connection.h"
#include "redis_server.h"
#include "settings_importer_test_base.h"
#include "vx8importer/settings/regcode_importer.h"

namespace {

using settingstest::Canonical;
using settingstest::kRootAccount;
using settingstest::SettingsImportersTest;
using settingstest::Succeeded;
using namespace vx8importer;

class RegcodeImporterTest : public SettingsImportersTest {
 protected:
  void SetUp() override {
    SettingsImportersTest::SetUp();
    auto redis = testsupport::RedisServer::Start();
    ASSERT_TRUE(redis.has_value()) << redis.error().message();
    redis_server_ = std::move(*redis);
    redis_ = std::make_unique<redis::Client>(redis::NewClient({.Address = redis_server_->address()}));
  }

  void SeedCache() {
    auto raw = redistest::RawConnection::Open(*redis_server_);
    ASSERT_TRUE(raw.has_value()) << raw.error().message();
    ASSERT_TRUE(raw->SetKeys({"em_reg_code", "em_reg_code:root", "em_reg_code_2", "em_other", "x:em_reg_code"}));
  }

  std::set<std::string> CacheKeys() {
    auto raw = redistest::RawConnection::Open(*redis_server_);
    EXPECT_TRUE(raw.has_value()) << raw.error().message();
    if (!raw) return {};
    auto keys = raw->AllKeys();
    EXPECT_TRUE(keys.has_value()) << keys.error().message();
    return keys ? std::set<std::string>(keys->begin(), keys->end()) : std::set<std::string>{};
  }

  Status Import() {
    auto importer = newRegcodeImporter(data_.path(), store_->client(), *redis_);
    if (!importer) return Fail(importer.error());
    return importer->Import();
  }

  const std::string kStoredCode = R"({"_id": {"$oid": "65a0000000000000000000aa"}, "account_id": "root",
      "mobile_regcode": "OLD-CODE", "created": {"$date": {"$numberLong": "1600000000123"}}})";
  const std::set<std::string> kUnrelatedKeys{"em_other", "x:em_reg_code"};

  std::unique_ptr<testsupport::RedisServer> redis_server_;
  std::unique_ptr<redis::Client> redis_;
};

TEST_F(RegcodeImporterTest, WritesTheBackupCodeKeepsCreatedAndFlushesCachedCodes) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("mobile_regcodes", kStoredCode);
  data_.Write("settings.json", R"({"@class":"ServerSettings","id":"srv"})" "\n"
                               R"({"@class":"Settings","id":"s","regCode":"NEW-CODE","pinValidation":true})" "\n");
  SeedCache();

  ASSERT_TRUE(Succeeded(Import()));
  EXPECT_EQ(store_->All("mobile_regcodes"), std::vector<std::string>{Canonical(R"({
      "_id": {"$oid": "65a0000000000000000000aa"}, "account_id": "root", "mobile_regcode": "NEW-CODE",
      "created": {"$date": {"$numberLong": "1600000000123"}}})")});
  EXPECT_EQ(CacheKeys(), kUnrelatedKeys);
}

TEST_F(RegcodeImporterTest, WithoutABackupCodeOrATargetDocumentNothingIsWrittenButTheCacheIsFlushed) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("mobile_regcodes", kStoredCode);
  data_.Write("settings.json", R"({"@class":"Settings","id":"s","regCode":"  "})");
  SeedCache();
  ASSERT_TRUE(Succeeded(Import()));
  EXPECT_EQ(store_->All("mobile_regcodes"), std::vector<std::string>{Canonical(kStoredCode)});
  EXPECT_EQ(CacheKeys(), kUnrelatedKeys);

  store_->Drop("mobile_regcodes");
  data_.Write("settings.json", R"({"@class":"Settings","id":"s","regCode":"NEW-CODE"})");
  SeedCache();
  ASSERT_TRUE(Succeeded(Import()));
  EXPECT_TRUE(store_->All("mobile_regcodes").empty());
  EXPECT_EQ(CacheKeys(), kUnrelatedKeys);
}

TEST_F(RegcodeImporterTest, FailuresNameTheStepAndStopBeforeTheFlush) {
  // No root account: reported before the backup, which is not there either.
  SeedCache();
  auto failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "find root account: mongo: no documents in result");

  store_->Insert("tbl_account", kRootAccount);
  failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "vx8importer: settings file not found at " + SettingsPath());

  data_.Write("settings.json", R"({"@class":"ServerSettings","regCode":"X"})");
  failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "vx8importer: settings file not found at " + SettingsPath());

  data_.Write("settings.json", R"({"@class":"Settings","regCode":5})");
  failed = Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "load vx8 settings: json: cannot unmarshal number into Go struct field VX8RegcodeSettings.regCode of "
            "type string");

  EXPECT_EQ(CacheKeys().size(), 5u) << "the cache was flushed after a failure";
}

TEST_F(RegcodeImporterTest, AFailingFlushComesAfterTheCodeIsWritten) {
  store_->Insert("tbl_account", kRootAccount);
  store_->Insert("mobile_regcodes", kStoredCode);
  data_.Write("settings.json", R"({"@class":"Settings","regCode":"NEW-CODE"})");
  const redis::Client unreachable = redis::NewClient({.Address = "127.0.0.1:" + std::to_string(testsupport::FreeTcpPort()),
                                                      .MaxRetries = -1});
  auto importer = newRegcodeImporter(data_.path(), store_->client(), unreachable);
  ASSERT_TRUE(importer.has_value()) << importer.error().message();

  auto failed = importer->Import();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("flush keys by prefix: ")) << failed.error().message();
  ASSERT_EQ(store_->All("mobile_regcodes").size(), 1u);
  EXPECT_NE(store_->All("mobile_regcodes")[0].find("NEW-CODE"), std::string::npos);
}

}  // namespace
