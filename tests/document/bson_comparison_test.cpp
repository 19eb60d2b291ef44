#include "common/document/bson_comparison.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/document/bson.h"

// What a verification names when a stored document differs from what was
// written: the keys, down to the deepest that differs, and only those.

namespace {

using ::testing::ElementsAreArray;

document::Bson FromJson(const std::string& json) {
  auto doc = document::FromExtendedJson(json);
  EXPECT_TRUE(doc) << doc.error().message();
  return doc ? std::move(*doc) : document::NewBson();
}

TEST(DifferingKeysTest, NamesTheKeysThatDifferAndNoOthers) {
  struct Case {
    const char* name;
    const char* wanted;
    const char* stored;
    std::vector<std::string> differing;
  };
  const Case cases[] = {
      {"equal, and keys beside the written ones are the store's business",
       R"({"a": "x", "n": {"$numberInt": "5"}})", R"({"_id": 1, "a": "x", "n": {"$numberInt": "5"}, "z": true})", {}},
      {"numbers by value whatever their width", R"({"n": {"$numberInt": "5"}, "m": {"$numberLong": "7"}})",
       R"({"n": {"$numberLong": "5"}, "m": {"$numberDouble": "7.0"}})", {}},
      {"a number that differs", R"({"n": {"$numberInt": "5"}})", R"({"n": {"$numberInt": "6"}})", {"n"}},
      {"a text of the same length", R"({"password": "secret-a"})", R"({"password": "secret-b"})", {"password"}},
      {"an absent key reads as null", R"({"tags": null})", R"({})", {}},
      {"an absent key that should hold a value", R"({"a": "x"})", R"({})", {"a"}},
      {"another kind of value", R"({"a": "5"})", R"({"a": {"$numberInt": "5"}})", {"a"}},
      {"a dotted key reaches into the stored document",
       R"({"device_api.ssl": {"$numberInt": "1"}, "device_api.server_url": "u"})",
       R"({"device_api": {"ssl": {"$numberInt": "0"}, "server_url": "u"}})", {"device_api.ssl"}},
      {"inside a sub-document, down to the key",
       R"({"email_config": {"smtpServer": {"server": "a", "port": {"$numberInt": "25"}}}})",
       R"({"email_config": {"smtpServer": {"port": {"$numberInt": "25"}, "server": "b"}}})",
       {"email_config.smtpServer.server"}},
      {"a key a written sub-document lacks", R"({"c": {"a": "x"}})", R"({"c": {"a": "x", "extra": "y"}})",
       {"c.extra"}},
      {"arrays element by element", R"({"l": ["a", "b"]})", R"({"l": ["a", "c"]})", {"l.1"}},
      {"an array of another length is named itself", R"({"l": ["a"]})", R"({"l": ["a", "b"]})", {"l"}},
      {"identifiers and times", R"({"i": {"$oid": "64b7f0c2a1d3e4f5a6b7c800"}, "t": {"$date": {"$numberLong": "1"}}})",
       R"({"i": {"$oid": "64b7f0c2a1d3e4f5a6b7c801"}, "t": {"$date": {"$numberLong": "1"}}})", {"i"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const document::Bson wanted = FromJson(c.wanted);
    const document::Bson stored = FromJson(c.stored);
    EXPECT_THAT(document::DifferingKeys(*wanted, *stored), ElementsAreArray(c.differing));
  }
}

TEST(FilterTextTest, WritesTheIdentifyingKeysWithTheirValues) {
  const document::Bson filter =
      FromJson(R"({"_id": {"$oid": "64b7f0c2a1d3e4f5a6b7c800"}, "deviceId": "d-1", "n": {"$numberLong": "3"}})");
  EXPECT_EQ(document::FilterText(*filter), "_id=64b7f0c2a1d3e4f5a6b7c800, deviceId=d-1, n=3");
}

}  // namespace
