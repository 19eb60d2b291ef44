// The record reader against nlohmann's strict parser: the same value or the
// same error text, position included, on hand-picked texts and on every
// truncation and one-byte change of a few records.

#include "vx8importer/inventory/record_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "strict_json_oracle.h"

namespace vx8importer {
namespace {

using namespace std::string_literals;

// Both outcomes are compared as one line of text, so a value on one side and an error on the other
// differ, and so do 0.0 and -0.0. Many of the texts are not valid UTF-8, on which a plain dump
// would throw; the failure message replaces the bad bytes instead.
void ExpectSameAsOracle(const std::string& text) {
  EXPECT_EQ(json_oracle::Outcome(ReadRecordJson(text)), json_oracle::Outcome(json_oracle::Read(text)))
      << "text: " << nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each text aims at one rule of the grammar or one limit of the number types. The literals with
// the s suffix keep their NUL bytes, which a plain literal turned into a string would be cut at.
TEST(RecordJsonTest, AgreesWithTheStrictParserOnEdgeCases) {
  const std::vector<std::string> texts = {
      "", " ", "{}", "[]", "null", "true", "false", "0", "-0", "-0.0", "-0e0", "01", "1.", "1.e5", "-", "--1", "1e",
      "1e+", "1E-2", "123456789012345678901234567890", "-9223372036854775809", "18446744073709551616", "1e400",
      "-1e400", "1e-400", "4.9e-324", "2.4e-324", "9007199254740993", "0.1e1", "[1,]", "[,1]", "{,}", "{\"a\"}",
      "{\"a\":}", "{\"a\" 1}", "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{\"a\":1}}", "{\"a\":1} x",
      // A NUL byte outside a string ends the text; inside one it is refused.
      "{\"a\":1}\0junk"s, "{\"a\":\0}"s, "{}\0"s, "\0{}"s, "\"a\0b\""s, "[1\0]"s,
      "{1:2}", "{\"a\":1e400}", "{1e400:1}", "[1e400]", "[1 1e400]", "\"\\u00e9\\ud83d\\ude00\"",
      "\"\\ud83d\"", "\"\\ud83dx\"", "\"\\ud83d\\u0041\"", "\"\\ude00\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\x\"",
      "\"a\tb\"", "\"a\x01\"", "\"abc", "\"\\", "\"\\u0000\"", "tru", "trux", "nul", "fals", "nulll", "/* */{}",
      "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}", "\xEF\xBC\x81", " \xEF\xBB\xBF{}", "\xC3\xA9", "{\"\xC3\xA9\":1}",
      "{\"a\":1,\"a\":2}", "[[[[]]]]", "{\"a\":[1,{\"b\":null}],\"c\":\"d\"}", " \t\r\n{ \"a\" : 1 } \n",
      "{\"a\":tru}", "{\"a\":-}", "{\"a\":[}", "[\"a\":1]", "{\"a\"::1}",
  };
  for (const std::string& text : texts) ExpectSameAsOracle(text);
}

TEST(RecordJsonTest, AgreesWithTheStrictParserOnEveryCutAndOneByteChange) {
  const std::vector<std::string> records = {
      R"({"productType":"KIOSK","deploymentId":"dep-1","expiration":-1700000000123,"ratio":1.5e-3,)"
      R"("tags":["a","b\n\"c\""],"license":{"maxDeviceCount":10,"engines":[]},"apiKey":"k\u00e9y","on":true,"x":null})",
      "[0,-0,1E2,-3.25e+1,\"\\ud83d\\ude00\",{},[],false]",
  };
  // The NUL is added on its own because building a string from a literal stops at the first NUL.
  // The other replacements are mostly bytes with a meaning in JSON, so one change can open, close
  // or split a token.
  const std::string replacements = std::string("\"\\{}[],:0-+.eEtfnu /\x01\x7F") + '\0';
  for (const std::string& record : records) {
    // The position runs to the size itself, so the last round reads the whole record uncut. There
    // is no byte left to replace there, hence the continue.
    for (std::size_t at = 0; at <= record.size(); ++at) {
      ExpectSameAsOracle(record.substr(0, at));
      if (at == record.size()) continue;
      for (char replacement : replacements) {
        std::string changed = record;
        changed[at] = replacement;
        ExpectSameAsOracle(changed);
      }
    }
  }
}

TEST(RecordJsonTest, ReadsIntegersAsDoublesAndAnIntegersMinusZeroAsZero) {
  // 9007199254740993 is 2^53 + 1, which no double holds; it lies halfway between two doubles and
  // rounds to the even one, 9007199254740992. The integer -0 has no sign to keep once read as an
  // integer, while -0.0 is a double from the start and stays negative.
  const auto read = ReadRecordJson(R"({"big":9007199254740993,"neg":-0,"negf":-0.0})");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE((*read)["big"].is_number_float());
  EXPECT_EQ((*read)["big"].get<double>(), 9007199254740992.0);
  EXPECT_FALSE(std::signbit((*read)["neg"].get<double>()));
  EXPECT_TRUE(std::signbit((*read)["negf"].get<double>()));
}

std::string NestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The innermost {} is a level of its own, so the loop opens one level fewer: depth 3 gives
// {"a":{"a":{}}}. The depth must be at least 1, since depth - 1 would wrap around at zero.
std::string NestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t level = 1; level < depth; ++level) text += "{\"a\":";
  return text + "{}" + std::string(depth - 1, '}');
}

TEST(RecordJsonTest, RefusesNestingBeyondTheLimit) {
  // The limit itself is still accepted and one level more is refused, for arrays and objects
  // alike.
  for (const auto nested : {&NestedArrays, &NestedObjects}) {
    EXPECT_TRUE(ReadRecordJson(nested(kMaxRecordNesting)));
    const auto deeper = ReadRecordJson(nested(kMaxRecordNesting + 1));
    ASSERT_FALSE(deeper);
    EXPECT_TRUE(errors::Is(deeper.error(), ErrNestingTooDeep)) << deeper.error().message();
    EXPECT_EQ(deeper.error().message(), "exceeded max depth");
  }
}

}  // namespace
}  // namespace vx8importer
