#include "common/backuprecord/go_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(GoJsonNumber, WritesDoublesAsGoEncodingJsonDoes) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {100, "100"},
      {-42, "-42"},
      {1e15, "1000000000000000"},
      {9007199254740991.0, "9007199254740991"},
      {-9007199254740991.0, "-9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {-2.5, "-2.5"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {9007199254740993.0, "9007199254740992"},
      {12345678901234567890.0, "12345678901234567000"},
      {9223372036854775807.0, "9223372036854776000"},
      {1.2345678901234567e22, "1.2345678901234568e+22"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(backuprecord::GoJsonNumber(c.value), c.text) << c.text;
}

}  // namespace
