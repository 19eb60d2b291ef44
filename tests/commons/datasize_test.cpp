/*
 * Table-driven checks of two ways to read a size: datasize::ParseString, which returns a size or
 * an error, and ByteSize::UnmarshalText, which writes into an existing object. They differ in
 * their errors: ParseString reports malformed text as "invalid format", while UnmarshalText quotes
 * the text and wraps a strutil cause. Both report values that don't fit as strutil::ErrRange.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "commons/strutil/integer.h"
#include "commons/unitutil/datasize/datasize.h"

namespace {

constexpr std::int64_t kMiB = 1LL << 20;
constexpr std::int64_t kGiB = 1LL << 30;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Units ignore case and blanks, and empty text means 0. "1.5 gb" is 2^30 + 2^29 = 1,610,612,736
// bytes. "9007199254740991k" is (2^53 - 1) * 2^10 = 2^63 - 1024, which a double still holds
// exactly.
TEST(ParseString, ReadsANumberAndAPowerOf1024Unit) {
  const struct {
    std::string text;
    std::int64_t bytes;
  } cases[] = {
      {"", 0},
      {"  ", 0},
      {"20MB", 20 * kMiB},
      {"20mb", 20 * kMiB},
      {"20 M b", 20 * kMiB},
      {"1.5 gb", kGiB + kGiB / 2},
      {"0.5k", 512},
      {"1.9b", 1},  // fractions of a byte are dropped
      {"10 byte", 10},
      {"3Kilobytes", 3072},
      {"\t512KB\n", 512 * 1024},
      {"7e", 7LL << 60},
      {"8191PB", 8191LL << 50},
      {"9007199254740991k", 9007199254740991LL * 1024},
      {"9223372036854775807b", kMax},  // the product rounds to 2^63 in a double: see below
  };
  for (const auto& c : cases) {
    const auto result = datasize::ParseString(c.text);
    // In this table kMax marks the row that must fail, not a size to be returned.
    if (c.bytes == kMax) {
      // 2^63 - 1 is not representable as a double; the nearest one is out of range.
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(errors::Is(result.error(), strutil::ErrRange));
      continue;
    }
    ASSERT_TRUE(result.has_value()) << "\"" << c.text << "\": " << result.error().message();
    EXPECT_EQ(result->bytes, c.bytes) << "\"" << c.text << "\"";
  }
}

// A decimal point needs digits on both sides, so "1." and ".5" are both refused.
TEST(ParseString, FailsOnMalformedText) {
  for (const std::string text : {"MB", "-1MB", "1.MB", ".5MB", "1,5MB", "20MB!", "1e3", "1_000KB"}) {
    const auto result = datasize::ParseString(text);
    ASSERT_FALSE(result.has_value()) << "\"" << text << "\" was accepted";
    EXPECT_EQ(result.error().message(), "invalid format") << "\"" << text << "\"";
  }
}

TEST(ByteSize, SetsTheSizeAndNamesTheTextInNumberErrors) {
  const struct {
    std::string text;
    const errors::Error& cause;
    std::int64_t size_after;
    std::string message;
  } cases[] = {
      {"8e", strutil::ErrRange, kMax, R"(UnmarshalText: parsing "8e": value out of range)"},
      {"7.5 EB", strutil::ErrRange, kMax, R"(UnmarshalText: parsing "7.5EB": value out of range)"},
      {"8192p", strutil::ErrRange, kMax, R"(UnmarshalText: parsing "8192p": value out of range)"},
      {"99999999999999999999b", strutil::ErrRange, kMax,
       R"(UnmarshalText: parsing "99999999999999999999b": value out of range)"},
      {"1024", strutil::ErrSyntax, 0, R"(UnmarshalText: parsing "1024": invalid syntax)"},
      {"10 bytes", strutil::ErrSyntax, 0, R"(UnmarshalText: parsing "10bytes": invalid syntax)"},
      {"1 zb", strutil::ErrSyntax, 0, R"(UnmarshalText: parsing "1zb": invalid syntax)"},
  };
  for (const auto& c : cases) {
    // Starts at a value that no case expects, so the last check proves the failed call wrote the
    // size: kMax when out of range, 0 on bad syntax.
    datasize::ByteSize size{12345};
    const auto status = size.UnmarshalText(c.text);
    ASSERT_FALSE(status.has_value()) << "\"" << c.text << "\" was accepted";
    EXPECT_TRUE(errors::Is(status.error(), c.cause)) << status.error().message();
    // The quoted text has lost its blanks but kept its case: "7.5 EB" appears as "7.5EB".
    EXPECT_EQ(status.error().message(), c.message);
    EXPECT_EQ(size.bytes, c.size_after) << "\"" << c.text << "\"";
  }
}

}  // namespace
