#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commons/strutil/blank.h"
#include "commons/strutil/utf8.h"
#include "commons/strutil/version.h"

namespace {

TEST(IsBlank, TreatsOnlyValidUnicodeWhiteSpaceAsBlank) {
  const struct {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\n\r\v\f", true},
      {"\u00a0", true},                 // no-break space
      {"\u3000\u2009\u2028 ", true},    // ideographic, thin space, line separator
      {"\u0085", true},                 // next line
      {"a", false},
      {" a ", false},
      {"\u200b", false},                // zero-width space is not white space
      {"\xc2", false},                  // a truncated no-break space
      {"\xc0\xa0", false},              // an overlong encoding of a space-like byte
      {" \xff ", false},                // not UTF-8 at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::IsBlank(c.text), c.blank) << "text: \"" << c.text << "\"";
  }
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"  not found \n", "not found"},
      {"\u00a0x y\u3000", "x y"},
      {" \t ", ""},
      {"\xc2 a \xc2", "\xc2 a \xc2"},  // a broken sequence is kept
      {"a\u00a0", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::TrimSpace(c.text), c.trimmed) << "text: \"" << c.text << "\"";
  }
}

TEST(CompareVersions, ComparesNumericPartsFromTheLeft) {
  const struct {
    std::string left, right;
    int expected;
  } cases[] = {
      {"10.0.2507", "10.0.2508", -1},
      {"10.1.2508", "10.0.2508", 1},
      {"10.0.2508", "10.0.2508.0", 0},
      {"10.1", "10.1.0.0", 0},
      {"10.0.02508", "10.0.2508", 0},
      {"9.9", "10.0", -1},         // numbers, not text
      {"10.2", "10.10", -1},
      {"+10.0", "10.0", 0},
      {"-1", "0", -1},
      {"10.0.2508.1", "10.0.2508", 1},  // a longer version with a non-zero tail is newer
  };
  for (const auto& c : cases) {
    const auto result = strutil::CompareVersions(c.left, c.right);
    ASSERT_TRUE(result.has_value()) << c.left << " vs " << c.right;
    EXPECT_EQ(*result, c.expected) << c.left << " vs " << c.right;
  }
}

TEST(CompareVersions, FailsOnAnyPartThatIsNotAWholeNumber) {
  const struct {
    std::string left, right;
  } cases[] = {
      {"", "1"},
      {"x10", "10"},
      {"10.0.2508-beta", "10.0.2508"},
      {"10..1", "10.0.1"},
      {"10.0", "10.0.x"},   // the bad part is only in the longer text
      {"10. 0", "10.0"},
      {"1.99999999999999999999", "1.0"},
  };
  for (const auto& c : cases) {
    const auto result = strutil::CompareVersions(c.left, c.right);
    ASSERT_FALSE(result.has_value()) << c.left << " vs " << c.right;
    EXPECT_EQ(result.error().message(), "invalid version format");
    EXPECT_TRUE(errors::Is(result.error(), strutil::ErrInvalidVersionFormat));
  }
}

TEST(CompareVersions, TheFirstDifferenceDecidesEvenBeforeABadPart) {
  // Parts are read one index at a time, so a difference ends the comparison
  // before a later malformed part is read.
  const auto result = strutil::CompareVersions("9.x", "10.0");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, -1);
}

TEST(ToUpperUtf8, IsUnicodeAware) {
  struct Case {
    std::string text;
    std::string upper;
  };
  const std::vector<Case> cases = {
      {"kiosk", "KIOSK"},
      {"Qj5", "QJ5"},
      {"zn-core_2", "ZN-CORE_2"},
      {"k\xC3\xB6rper", "K\xC3\x96RPER"},  // ö -> Ö
      {"k\xC4\xB1osk", "KIOSK"},           // dotless ı -> I
      {"bad\xFF", "BAD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strutil::ToUpperUtf8(c.text), c.upper) << c.text;
  }
}

}  // namespace
