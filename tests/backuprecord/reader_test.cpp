#include "common/backuprecord/reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sample_records.h"

namespace {

using sample::Instance;
using sample::Setting;

TEST(BackupRecordDecode, FillsNestedRecordsAndListsMatchingKeysExactlyOrRegardlessOfCase) {
  Result<Instance> instance = backuprecord::Decode<Instance>(R"({
      "id": "5f1e2d3c4b5a697887960a1b", "DEPLOYMENTID": "dep-1", "vpackenabled": true,
      "enrolledAt": -1700000000000, "statusCode": 2147483647, "load": 0.5,
      "settings": [{"path": "a/b", "data": "{\"x\":1}"}, {"Path": "c/d", "unknown": [1, {"x": null}]}],
      "license": {"expiration": 1767225600, "maxDeviceCount": -2147483648, "licensedEngines": ["av", "dlp"]},
      "statusMessages": ["disk low"], "httpServer": {"address": "proxy", "port": 3128},
      "productType": "ZNCORE", "extra": {"deep": [[]]}})");
  ASSERT_TRUE(instance.has_value()) << instance.error().message();
  EXPECT_EQ(instance->ID, "5f1e2d3c4b5a697887960a1b");
  EXPECT_EQ(instance->DeploymentID, "dep-1");
  EXPECT_TRUE(instance->VpackEnabled);
  EXPECT_EQ(instance->EnrolledAt, -1700000000000);
  EXPECT_EQ(instance->StatusCode, 2147483647);
  EXPECT_EQ(instance->Load, 0.5);
  ASSERT_TRUE(instance->Settings.has_value());
  EXPECT_EQ(*instance->Settings, (std::vector<Setting>{{"a/b", "{\"x\":1}"}, {"c/d", ""}}));
  ASSERT_TRUE(instance->LicenseInfo.has_value());
  EXPECT_EQ(instance->LicenseInfo->Expiration, 1767225600);
  EXPECT_EQ(instance->LicenseInfo->MaxDeviceCount, -2147483648);
  EXPECT_EQ(instance->LicenseInfo->LicensedEngines, (std::vector<std::string>{"av", "dlp"}));
  EXPECT_EQ(instance->StatusMessages, std::vector<std::string>{"disk low"});
  EXPECT_EQ(instance->HttpServer.Address, "proxy");
  EXPECT_EQ(instance->HttpServer.Port, 3128);
}

TEST(BackupRecordDecode, MissingKeysAndNullsLeaveFieldsEmptyWhileEmptyListsArePresent) {
  Result<Instance> nulls = backuprecord::Decode<Instance>(
      R"({"id": null, "statusCode": null, "settings": null, "license": null, "httpServer": null, "statusMessages": []})");
  ASSERT_TRUE(nulls.has_value()) << nulls.error().message();
  EXPECT_EQ(nulls->ID, "");
  EXPECT_EQ(nulls->StatusCode, 0);
  EXPECT_FALSE(nulls->Settings.has_value());
  EXPECT_FALSE(nulls->LicenseInfo.has_value());
  ASSERT_TRUE(nulls->StatusMessages.has_value());  // an empty list is not an absent one
  EXPECT_TRUE(nulls->StatusMessages->empty());

  Result<Instance> empty_license = backuprecord::Decode<Instance>(R"({"license": {}})");
  ASSERT_TRUE(empty_license.has_value());
  ASSERT_TRUE(empty_license->LicenseInfo.has_value());
  EXPECT_FALSE(empty_license->LicenseInfo->LicensedEngines.has_value());

  for (const char* text : {"{}", "null", " null "}) {
    Result<Instance> empty = backuprecord::Decode<Instance>(text);
    ASSERT_TRUE(empty.has_value()) << text;
    EXPECT_FALSE(empty->StatusMessages.has_value());
    EXPECT_EQ(empty->EnrolledAt, 0);
  }
}

// Two fields whose keys differ only in letter case: a key takes the field it
// names exactly, and only a key that names none takes the first that matches
// regardless of case.
struct Pair {
  std::string Lower;
  std::string Upper;
};
constexpr auto BackupFields(std::type_identity<Pair>) {
  using fieldtable::Field;
  return fieldtable::Table("Pair", Field("kind", &Pair::Lower), Field("Kind", &Pair::Upper));
}

TEST(BackupRecordDecode, ExactKeyWinsOverCaseInsensitiveMatch) {
  Result<Pair> exact = backuprecord::Decode<Pair>(R"({"Kind": "upper"})");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->Lower, "");
  EXPECT_EQ(exact->Upper, "upper");

  Result<Pair> folded = backuprecord::Decode<Pair>(R"({"KIND": "any"})");
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(folded->Lower, "any");
  EXPECT_EQ(folded->Upper, "");
}

// Both readers, with the other spelling before and after the exact key: in
// the text as written, and in an inventory record in byte order (upper case
// sorts before lower case, so "DEPLOYMENTID" comes before "deploymentId" and
// "deploymentid" after it).
TEST(BackupRecordDecode, ExactKeyWinsOverAnotherSpellingWhereverItStands) {
  struct Case {
    const char* json;
    std::string deployment;
    std::int32_t status_code;
    std::int64_t expiration;
    std::int32_t max_device_count;
  };
  const Case cases[] = {
      {R"({"deploymentId": "exact", "deploymentid": "lower"})", "exact", 0, 0, 0},
      {R"({"deploymentid": "lower", "deploymentId": "exact"})", "exact", 0, 0, 0},
      {R"({"DEPLOYMENTID": "upper", "deploymentId": "exact"})", "exact", 0, 0, 0},
      {R"({"deploymentId": "exact", "DEPLOYMENTID": "upper"})", "exact", 0, 0, 0},
      // An exact null leaves the field empty; the other spelling is not read.
      {R"({"DeploymentId": "mixed", "deploymentId": null})", "", 0, 0, 0},
      // The other spelling is skipped unread: its wrong kind fails nothing.
      {R"({"StatusCode": "text", "statusCode": 7})", "", 7, 0, 0},
      {R"({"statusCode": 7, "statuscode": "text"})", "", 7, 0, 0},
      // A record is taken whole from its exact key, not merged with the other.
      {R"({"License": {"expiration": 1}, "license": {"maxDeviceCount": 2}})", "", 0, 0, 2},
      {R"({"license": {"maxDeviceCount": 2}, "LICENSE": {"expiration": 1}})", "", 0, 0, 2},
      // Inside a record, its own keys: each object is judged by what it holds.
      {R"({"license": {"EXPIRATION": 1, "expiration": 2, "maxdevicecount": 3}})", "", 0, 2, 3},
      {R"({"license": {"expiration": 2, "Expiration": 1}, "Settings": [{"deploymentId": "inner"}]})", "", 0, 2, 0},
      // Without the exact key, the other spellings are read in order.
      {R"({"DEPLOYMENTID": "upper", "deploymentid": "lower"})", "lower", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const nlohmann::json record = nlohmann::json::parse(c.json);
    const struct {
      const char* reader;
      Result<Instance> read;
    } reads[] = {{"text", backuprecord::Decode<Instance>(c.json)},
                 {"inventory record", backuprecord::DecodeInventoryRecord<Instance>(record)}};
    for (const auto& [reader, read] : reads) {
      SCOPED_TRACE(std::string(reader) + ": " + c.json);
      if (!read.has_value()) {
        ADD_FAILURE() << read.error().message();
        continue;
      }
      EXPECT_EQ(read->DeploymentID, c.deployment);
      EXPECT_EQ(read->StatusCode, c.status_code);
      const sample::License license = read->LicenseInfo.value_or(sample::License{});
      EXPECT_EQ(license.Expiration, c.expiration);
      EXPECT_EQ(license.MaxDeviceCount, c.max_device_count);
    }
  }
}

TEST(BackupRecordDecode, ValueOfTheWrongKindFailsWithGoMessage) {
  struct Case {
    std::string json;
    std::string message;
  };
  const std::string field = "json: cannot unmarshal ";
  const Case cases[] = {
      {R"({"statusCode": "200"})", "string into Go struct field Instance.statusCode of type int32"},
      {R"({"statusCode": 3000000000})", "number 3000000000 into Go struct field Instance.statusCode of type int32"},
      {R"({"statusCode": -2147483649})", "number -2147483649 into Go struct field Instance.statusCode of type int32"},
      {R"({"enrolledAt": 1.5})", "number 1.5 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"enrolledAt": 1.0})", "number 1.0 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"enrolledAt": 1e3})", "number 1e3 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"enrolledAt": 9223372036854775808})",
       "number 9223372036854775808 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"enrolledAt": "123"})", "string into Go struct field Instance.enrolledAt of type int64"},
      {R"({"httpServer": {"port": 80.5}})", "number 80.5 into Go struct field Proxy.httpServer.port of type int"},
      {R"({"id": 5})", "number into Go struct field Instance.id of type string"},
      {R"({"id": {"a": 1}})", "object into Go struct field Instance.id of type string"},
      {R"({"vpackEnabled": "true"})", "string into Go struct field Instance.vpackEnabled of type bool"},
      {R"({"load": false})", "bool into Go struct field Instance.load of type float64"},
      {R"({"settings": [{"path": "a"}, {"path": 1}]})", "number into Go struct field Setting.settings.path of type string"},
      {R"({"settings": {"path": "a"}})", "object into Go struct field Instance.settings of type []Setting"},
      {R"({"settings": ["a/b"]})", "string into Go struct field Instance.settings of type Setting"},
      {R"({"license": {"maxDeviceCount": "5"}})",
       "string into Go struct field License.license.maxDeviceCount of type int32"},
      {R"({"license": {"licensedEngines": [1]}})",
       "number into Go struct field License.license.licensedEngines of type string"},
      {R"({"license": "none"})", "string into Go struct field Instance.license of type License"},
      {R"({"statusMessages": "disk low"})", "string into Go struct field Instance.statusMessages of type []string"},
      {R"([{"id": "x"}])", "array into Go value of type Instance"},
      {R"("x")", "string into Go value of type Instance"},
      // The first wrong value is the one reported.
      {R"({"id": 1, "statusCode": "x"})", "number into Go struct field Instance.id of type string"},
      // After a nested record, the context is the outer record's again.
      {R"({"license": {}, "statusCode": true})", "bool into Go struct field Instance.statusCode of type int32"},
  };
  for (const Case& c : cases) {
    Result<Instance> instance = backuprecord::Decode<Instance>(c.json);
    ASSERT_FALSE(instance.has_value()) << c.json;
    EXPECT_EQ(instance.error().message(), field + c.message);
  }
}

TEST(BackupRecordDecode, TextThatIsNotJsonFails) {
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {R"({"id": "x")", "unexpected end of JSON input"},
      {R"({"id": "x"} {"id": "y"})", "invalid JSON: syntax error at byte 13"},
      // A syntax error wins over a wrong value before it.
      {R"({"statusCode": "x", )", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    Result<Instance> instance = backuprecord::Decode<Instance>(c.json);
    ASSERT_FALSE(instance.has_value()) << c.json;
    EXPECT_EQ(instance.error().message(), c.message);
  }
}

TEST(BackupRecordDecode, SyntaxErrorNeverQuotesTheText) {
  // A raw control character inside a string: the line holds a private key.
  const std::string line = "{\"privateKey\": \"-----BEGIN PRIVATE KEY-----\x01MIIEvQIBADANBg\"}";
  Result<Instance> instance = backuprecord::Decode<Instance>(line);
  ASSERT_FALSE(instance.has_value());
  EXPECT_EQ(instance.error().message().find("PRIVATE"), std::string::npos) << instance.error().message();
  EXPECT_EQ(instance.error().message().find("MIIE"), std::string::npos) << instance.error().message();
}

TEST(BackupRecordInventory, NumbersReadAsDoublesBehaveAsWrittenBackToJson) {
  struct Case {
    std::string line;  // parsed into the inventory record's map
    std::int64_t enrolled_at;
    std::string message;  // empty: the record reads
  };
  const std::string prefix = "json: cannot unmarshal ";
  const Case cases[] = {
      {R"({"enrolledAt": 1700000000000})", 1700000000000, ""},
      {R"({"enrolledAt": 1700000000000.0})", 1700000000000, ""},
      {R"({"enrolledAt": -9007199254740992})", -9007199254740992, ""},
      // Beyond 2^53 a double no longer holds every integer.
      {R"({"enrolledAt": 9007199254740993})", 9007199254740992, ""},
      {R"({"enrolledAt": 12345678901234567890})", 0,
       "number 12345678901234567000 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"enrolledAt": 12345678901234567890123})", 0,
       "number 1.2345678901234568e+22 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"enrolledAt": 2.5})", 0, "number 2.5 into Go struct field Instance.enrolledAt of type int64"},
      {R"({"statusCode": 3000000000})", 0, "number 3000000000 into Go struct field Instance.statusCode of type int32"},
      {R"({"id": 12345678901234567890123})", 0, "number into Go struct field Instance.id of type string"},
      {R"({"settings": [{"path": 1e-7}]})", 0, "number into Go struct field Setting.settings.path of type string"},
      {R"({"license": {"maxDeviceCount": 25.0}, "ENROLLEDAT": 5})", 5, ""},
  };
  for (const Case& c : cases) {
    Result<Instance> instance = backuprecord::DecodeInventoryRecord<Instance>(nlohmann::json::parse(c.line));
    if (c.message.empty()) {
      ASSERT_TRUE(instance.has_value()) << c.line << ": " << instance.error().message();
      EXPECT_EQ(instance->EnrolledAt, c.enrolled_at) << c.line;
    } else {
      ASSERT_FALSE(instance.has_value()) << c.line;
      EXPECT_EQ(instance.error().message(), prefix + c.message);
    }
  }
}

TEST(BackupRecordInventory, ReadsTheWholeRecordLikeItsText) {
  const nlohmann::json record = nlohmann::json::parse(R"({
      "productType": "ZNCORE", "apiKey": "k", "id": "i", "vpackEnabled": true, "load": 0.25,
      "settings": [{"path": "a/b", "data": "d"}], "license": {"licensedEngines": ["av"], "maxDeviceCount": 5},
      "statusMessages": null, "httpServer": {"port": 8080}})");
  Result<Instance> instance = backuprecord::DecodeInventoryRecord<Instance>(record);
  ASSERT_TRUE(instance.has_value()) << instance.error().message();
  EXPECT_EQ(instance->ID, "i");
  EXPECT_TRUE(instance->VpackEnabled);
  EXPECT_EQ(instance->Load, 0.25);
  EXPECT_EQ(instance->Settings, (std::vector<Setting>{{"a/b", "d"}}));
  ASSERT_TRUE(instance->LicenseInfo.has_value());
  EXPECT_EQ(instance->LicenseInfo->MaxDeviceCount, 5);
  EXPECT_EQ(instance->LicenseInfo->LicensedEngines, std::vector<std::string>{"av"});
  EXPECT_FALSE(instance->StatusMessages.has_value());
  EXPECT_EQ(instance->HttpServer.Port, 8080);

  Result<Instance> from_null = backuprecord::DecodeInventoryRecord<Instance>(nlohmann::json());
  ASSERT_TRUE(from_null.has_value());
  EXPECT_EQ(from_null->ID, "");
}

TEST(BackupRecordInventory, DeepNestingInIgnoredKeysIsWalkedWithoutRecursion) {
  nlohmann::json deep = nlohmann::json::array();
  for (int i = 0; i < 100000; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  nlohmann::json record = {{"id", "x"}};
  record["ignored"] = std::move(deep);
  Result<Instance> instance = backuprecord::DecodeInventoryRecord<Instance>(record);
  ASSERT_TRUE(instance.has_value());
  EXPECT_EQ(instance->ID, "x");
}

}  // namespace
