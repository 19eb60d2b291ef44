/*
 * Checks two value types on their own, without a record around them. The ObjectId cases go from
 * text to identifier and back and read the time out of generated ones. The DateTime cases fix the
 * zero value and the rounding of clock readings to milliseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "common/document/date_time.h"
#include "common/document/object_id.h"

namespace {

using document::DateTime;
using document::ObjectId;

TEST(ObjectIdTest, FromHexTakesExactly24HexDigitsOfEitherCase) {
  struct Case {
    std::string text;
    std::optional<std::string> hex;
  };
  const Case cases[] = {
      {"5f1e2d3c4b5a697887960a1b", "5f1e2d3c4b5a697887960a1b"},
      {"5F1E2D3C4B5A697887960A1B", "5f1e2d3c4b5a697887960a1b"},
      {"000000000000000000000000", "000000000000000000000000"},
      {"12345678901234567890123", std::nullopt},    // 23 digits
      {"5f1e2d3c4b5a697887960a1b0", std::nullopt},  // 25 digits
      {"5f1e2d3c4b5a697887960a1g", std::nullopt},
      {" 5f1e2d3c4b5a697887960a1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ObjectId> id = ObjectId::FromHex(c.text);
    ASSERT_EQ(id.has_value(), c.hex.has_value()) << c.text;
    if (id) {
      EXPECT_EQ(id->Hex(), *c.hex);
    }
  }
  // Twenty-four zeros are a valid identifier whose IsZero is true, not a failed parse.
  EXPECT_TRUE(ObjectId::FromHex("000000000000000000000000")->IsZero());
  EXPECT_FALSE(ObjectId::FromHex("000000000000000000000001")->IsZero());
}

TEST(ObjectIdTest, GeneratedIdentifiersAreDistinctAndCarryTheCurrentTime) {
  std::set<std::string> seen;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (int i = 0; i < 1000; ++i) {
    const ObjectId id = ObjectId::Generate();
    EXPECT_TRUE(seen.insert(id.Hex()).second);
    const auto& b = id.bytes();
    // The first four bytes are Unix seconds, highest byte first: 5f 1e 2d 3c reads as 1595813180.
    const long seconds = long(b[0]) << 24 | long(b[1]) << 16 | long(b[2]) << 8 | long(b[3]);
    // now is read once, before the 1000 rounds, so the five seconds also cover the loop's own
    // running time.
    EXPECT_LE(std::abs(seconds - now), 5);
  }
}

TEST(DateTimeTest, ZeroTimeIsTheFirstDayOfYearOne) {
  using namespace std::chrono;
  const year_month_day day{floor<days>(DateTime().ToTimePoint())};
  EXPECT_EQ(day, year{1} / January / 1);
  EXPECT_TRUE(DateTime().IsZero());
  // Millisecond 0 is the start of 1970, a real moment and not the zero time.
  EXPECT_FALSE(DateTime::FromUnixMilli(0).IsZero());
}

TEST(DateTimeTest, ClockReadingsAreCutToTheMillisecondAtOrBefore) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(DateTime::FromTimePoint(epoch + microseconds(1999)).UnixMilli(), 1);
  // One microsecond before the epoch is rounded down to -1; cutting towards zero would give 0.
  EXPECT_EQ(DateTime::FromTimePoint(epoch - microseconds(1)).UnixMilli(), -1);
  EXPECT_EQ(DateTime::FromUnixMilli(-5).ToTimePoint().time_since_epoch(), milliseconds(-5));
}

}  // namespace
