// Reading one inventory line into a record, and showing a record in a log line.

#include "vx8importer/inventory/inventory_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error.h"
#include "vx8importer/inventory/record_json.h"

namespace vx8importer {
namespace {

using ::testing::HasSubstr;

TEST(InventoryRecordTest, OnlyObjectsAndNullAreRecords) {
  struct Case {
    std::string line;
    std::string failure;  // empty: decodes
    const errors::Error* named = nullptr;  // the named error it fails with, if any
  };
  const std::vector<Case> cases = {
      {"{}", ""},
      {"null", ""},
      {" {\"a\":1}\t", ""},
      {"   ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"{} {}", "invalid JSON: syntax error at byte 4"},
      {"{\"a\":1,}", "invalid JSON: syntax error at byte 8"},
      {"[1,2]", "cannot read a JSON array as a record"},
      {"\"text\"", "cannot read a JSON string as a record"},
      {"5", "cannot read a JSON number as a record"},
      {"true", "cannot read a JSON boolean as a record"},
      {"{\"n\":1e400}", "invalid JSON: number out of range"},
      {"{\"a\":" + std::string(10001, '[') + std::string(10001, ']') + "}", ErrNestingTooDeep.message(),
       &ErrNestingTooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    auto record = DecodeInventoryRecord(c.line);
    if (c.failure.empty()) {
      ASSERT_TRUE(record.has_value()) << record.error().message();
      EXPECT_TRUE(record->is_object());
    } else {
      ASSERT_FALSE(record.has_value());
      EXPECT_THAT(record.error().message(), HasSubstr(c.failure));
      EXPECT_THAT(record.error().message(), ::testing::Not(HasSubstr("json.exception")));
      if (c.named != nullptr) {
        EXPECT_TRUE(errors::Is(record.error(), *c.named)) << record.error().message();
      }
    }
  }
}

TEST(InventoryRecordTest, DecodeErrorsNeverQuoteTheLine) {
  // A cut-off last line, a stray character after a key, a bad escape, a
  // number too large and a second value: each leaves the key's text out.
  const std::string secret = "k3y-Zq8vW1xPp0";
  const std::vector<std::string> lines = {
      "{\"apiKey\":\"" + secret,
      "{\"apiKey\":\"" + secret + "\" x}",
      "{\"apiKey\":\"" + secret + "\\q\"}",
      "{\"apiKey\":1e99999}",
      "{\"apiKey\":\"" + secret + "\"} " + secret,
      "{\"apiKey\":" + secret + "}",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    auto record = DecodeInventoryRecord(line);
    ASSERT_FALSE(record.has_value());
    EXPECT_THAT(record.error().message(), ::testing::Not(HasSubstr("k3y")));
    EXPECT_THAT(record.error().message(), ::testing::Not(HasSubstr("last read")));
    EXPECT_THAT(record.error().message(), ::testing::Not(HasSubstr("99999")));
  }
}

TEST(InventoryRecordTest, NullIsAnEmptyRecordAndLaterDuplicateKeysWin) {
  EXPECT_EQ(*DecodeInventoryRecord("null"), InventoryRecord::object());
  EXPECT_EQ((*DecodeInventoryRecord("{\"a\":1,\"a\":\"two\"}"))["a"], "two");
}

TEST(InventoryRecordTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // A Latin-1 "é", a lone continuation byte, a truncated sequence and an
  // encoded surrogate, each standing for U+FFFD, byte by byte.
  auto record = DecodeInventoryRecord("{\"name\":\"caf\xE9 \x80 \xE2\x82 \xED\xA0\x80 ok \xC3\xA9\"}");
  ASSERT_TRUE(record.has_value()) << record.error().message();
  EXPECT_EQ((*record)["name"],
            "caf\uFFFD \uFFFD \uFFFD\uFFFD \uFFFD\uFFFD\uFFFD ok \u00E9");
  EXPECT_NO_THROW((void)record->dump());
}

TEST(InventoryRecordTest, FormatShowsKeysAndValuesInByteOrder) {
  struct Case {
    std::string line;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"null", "map[]"},
      {"{\"b\":\"x y\",\"a\":true,\"B\":null,\"c\":[1,\"t\",[],{}]}", "map[B:<nil> a:true b:x y c:[1 t [] map[]]]"},
      {"{\"n\":{\"z\":false,\"y\":{\"deep\":-2.5}}}", "map[n:map[y:map[deep:-2.5] z:false]]"},
      // Numbers in their shortest form; exponent form from 1e+06 and below 1e-04.
      {"{\"a\":123456,\"b\":1234567,\"c\":1700000000123,\"d\":0.0001,\"e\":0.00001,\"f\":-0.5,\"g\":1e21,"
       "\"h\":100,\"i\":0.1,\"j\":9007199254740993}",
       "map[a:123456 b:1.234567e+06 c:1.700000000123e+12 d:0.0001 e:1e-05 f:-0.5 g:1e+21 h:100 i:0.1 "
       "j:9.007199254740992e+15]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto record = DecodeInventoryRecord(c.line);
    ASSERT_TRUE(record.has_value()) << record.error().message();
    EXPECT_EQ(FormatInventoryRecord(*record), c.shown);
  }
}

}  // namespace
}  // namespace vx8importer
