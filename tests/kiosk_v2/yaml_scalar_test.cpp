// Values of the licence content's YAML: plain exactly when every YAML 1.1 and
// 1.2 reader takes the plain form for that text, and read back unchanged by
// yaml-cpp.

#include "vx8importer/product/kiosk_v2/yaml_scalar.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <ostream>
#include <string>

#include <fmt/format.h>

namespace kiosk_v2 {
namespace {

// One value and the exact YAML expected for it, including the surrounding quotes where there are
// any.
struct ScalarCase {
  std::string text;
  std::string written;
};

// The written form, bytes beyond printable ASCII as \xNN: test names stay on one line.
void PrintTo(const ScalarCase& c, std::ostream* out) {
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative. An é,
  // stored as C3 A9, prints as \xC3\xA9.
  for (unsigned char byte : c.written) {
    if (byte >= 0x20 && byte < 0x7F) {
      *out << static_cast<char>(byte);
    } else {
      *out << fmt::format("\\x{:02X}", byte);
    }
  }
}

class YamlScalarTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(YamlScalarTest, WritesTheValueAndReadsItBack) {
  const ScalarCase& c = GetParam();
  const std::string written = YamlScalar(c.text);
  EXPECT_EQ(written, c.written);

  const YAML::Node read = YAML::Load("key: " + written + "\n");
  ASSERT_TRUE(read.IsMap());
  ASSERT_EQ(read.size(), 1u);
  const YAML::Node value = read["key"];
  EXPECT_EQ(value.as<std::string>(), c.text);
  // A plain value goes through the reader's type resolution; a quoted one
  // is text by its tag.
  const bool plain = !written.starts_with('"');
  EXPECT_EQ(value.Tag(), plain ? "?" : "!");
  if (plain) {
    // Nor does yaml-cpp's own resolution take a plain value for a null, a
    // boolean or a number.
    bool boolean = false;
    double real = 0;
    long long whole = 0;
    EXPECT_FALSE(value.IsNull());
    EXPECT_FALSE(YAML::convert<bool>::decode(value, boolean));
    EXPECT_FALSE(YAML::convert<double>::decode(value, real));
    EXPECT_FALSE(YAML::convert<long long>::decode(value, whole));
  }
}

// Plain expects the text unchanged, while Quoted takes the written form literally, so the escaping
// is never computed by the test itself.
const auto Plain = [](std::string text) { return ScalarCase{text, text}; };
const auto Quoted = [](std::string text, std::string written) { return ScalarCase{text, written}; };

// Near misses that must not be quoted: "a:b" and "a#b" lack the space that would give the mark a
// meaning, "0x" has no digits, "12:3a" is no base-60 number, and "nullable" merely begins with a
// null word.
INSTANTIATE_TEST_SUITE_P(
    StaysPlain, YamlScalarTest,
    ::testing::Values(Plain("12/31/2025"), Plain("av,dlp"), Plain("Kiosk Pro"), Plain("PROD-7"), Plain("a:b"),
                      Plain("a#b"), Plain("http://host:80/x"), Plain("v1.2"), Plain("1,000"), Plain("back\\slash"),
                      Plain("nullable"), Plain("Yesterday"), Plain("0x"), Plain("é ü ☃ 𝄞"), Plain("a.b"),
                      Plain("12:3a"), Plain("dash-in-the-middle")));

// Texts that look like numbers or times but that no YAML 1.1 or 1.2 reader
// resolves to one.
INSTANTIATE_TEST_SUITE_P(
    NearNumbersStayPlain, YamlScalarTest,
    ::testing::Values(Plain("10.0.1"), Plain("1.2.3"), Plain("4.1.0"), Plain("10.0.2508.1"), Plain("1..2"),
                      Plain("09:30"), Plain("0:30:00"), Plain("2025-1-5"), Plain("2025-12-31T10:00"), Plain("1e"),
                      Plain("1e+"), Plain(".e3"), Plain("1_0e3"), Plain("0_8"), Plain("+0o17"), Plain("0b2"),
                      Plain("1.5e3.1"), Plain("-1a")));

// YAML 1.1 readers take yes, no, on, off, y and n as booleans where the 1.2 core schema sees text,
// so these need quotes for both to agree. An empty plain value reads as null, and "<<" and "=" are
// the merge and default keys of 1.1.
INSTANTIATE_TEST_SUITE_P(
    NullsAndBooleans, YamlScalarTest,
    ::testing::Values(Quoted("", R"("")"), Quoted("~", R"("~")"), Quoted("null", R"("null")"),
                      Quoted("NULL", R"("NULL")"), Quoted("true", R"("true")"), Quoted("False", R"("False")"),
                      Quoted("yes", R"("yes")"), Quoted("No", R"("No")"), Quoted("y", R"("y")"),
                      Quoted("N", R"("N")"), Quoted("on", R"("on")"), Quoted("OFF", R"("OFF")"),
                      Quoted("<<", R"("<<")"), Quoted("=", R"("=")")));

INSTANTIATE_TEST_SUITE_P(
    NumbersAndTimes, YamlScalarTest,
    ::testing::Values(Quoted("25", R"("25")"), Quoted("0", R"("0")"), Quoted("007", R"("007")"),
                      Quoted("089", R"("089")"), Quoted("+7", R"("+7")"), Quoted("-7", R"("-7")"),
                      Quoted("1_000", R"("1_000")"), Quoted("0_7", R"("0_7")"), Quoted("0b101", R"("0b101")"),
                      Quoted("-0b1_0", R"("-0b1_0")"), Quoted("0x1F", R"("0x1F")"), Quoted("-0x1_F", R"("-0x1_F")"),
                      Quoted("0o17", R"("0o17")"), Quoted("1:30", R"("1:30")"), Quoted("9:30", R"("9:30")"),
                      Quoted("190:20:30.15", R"("190:20:30.15")"), Quoted("0:30.5", R"("0:30.5")"),
                      Quoted("1.5", R"("1.5")"), Quoted("1.5_0", R"("1.5_0")"), Quoted(".5", R"(".5")"),
                      Quoted("+.5", R"("+.5")"), Quoted("1.", R"("1.")"), Quoted("1e3", R"("1e3")"),
                      Quoted("-1E-3", R"("-1E-3")"), Quoted("6.8523015e+5", R"("6.8523015e+5")"),
                      Quoted(".inf", R"(".inf")"), Quoted("-.Inf", R"("-.Inf")"), Quoted(".NaN", R"(".NaN")"),
                      Quoted("2025-12-31", R"("2025-12-31")"),
                      Quoted("2025-1-5 9:05:07", R"("2025-1-5 9:05:07")"),
                      Quoted("2001-12-14t21:59:43.10-05:00", R"("2001-12-14t21:59:43.10-05:00")"),
                      Quoted("2001-12-14 21:59:43.10 -5", R"("2001-12-14 21:59:43.10 -5")"),
                      Quoted("2001-12-15T02:59:43.1Z", R"("2001-12-15T02:59:43.1Z")")));

// Indicators open a plain scalar only where a reader cannot mistake them;
// inside one they are ordinary characters, quotes included.
INSTANTIATE_TEST_SUITE_P(
    IndicatorsThatStandPlain, YamlScalarTest,
    ::testing::Values(Plain("it's"), Plain(R"(say "hi")"), Plain("back\\slash \"q\""), Plain("-dash"),
                      Plain("?q"), Plain(":x"), Plain("a,b[c]{d}"), Plain("x!&*|>%@`"), Plain("--"),
                      Plain("a:b c")));

INSTANTIATE_TEST_SUITE_P(
    CannotStandPlain, YamlScalarTest,
    ::testing::Values(Quoted("Kiosk: Pro", R"("Kiosk: Pro")"), Quoted("ends:", R"("ends:")"),
                      Quoted("a #b", R"("a #b")"), Quoted("  lead", R"("  lead")"), Quoted("trail ", R"("trail ")"),
                      Quoted("'single'", R"("'single'")"), Quoted(R"("double")", R"("\"double\"")"),
                      Quoted("-", R"("-")"), Quoted("- item", R"("- item")"), Quoted("? q", R"("? q")"),
                      Quoted(": x", R"(": x")"), Quoted(",c", R"(",c")"), Quoted("[x]", R"("[x]")"),
                      Quoted("{x}", R"("{x}")"), Quoted("#c", R"("#c")"), Quoted("&anchor", R"("&anchor")"),
                      Quoted("*alias", R"("*alias")"), Quoted("!tag", R"("!tag")"), Quoted("|lit", R"("|lit")"),
                      Quoted(">fold", R"(">fold")"), Quoted("%dir", R"("%dir")"), Quoted("@at", R"("@at")"),
                      Quoted("`tick", R"("`tick")")));

// Length changes nothing: a long number is quoted, a long text that only
// looks like one stays plain.
TEST(YamlScalarOfLongTextTest, QuotesALongNumberAndKeepsOtherLongTextPlain) {
  const std::string digits(200000, '7');
  EXPECT_EQ(YamlScalar(digits), '"' + digits + '"');
  std::string version = "10";
  while (version.size() < 200000) version += ".0";
  EXPECT_EQ(YamlScalar(version), version);
  const std::string words = "Kiosk " + std::string(200000, 'x');
  EXPECT_EQ(YamlScalar(words), words);
}

// Only the written form is compared here. A YAML reader turns \xFF into U+00FF, which is C3 BF in
// UTF-8, so these bytes would not pass the round trip of the suites above.
TEST(YamlScalarOfMalformedUtf8Test, EscapesEachStrayByte) {
  EXPECT_EQ(YamlScalar("a\xff"), R"("a\xFF")");
  EXPECT_EQ(YamlScalar("\xc3"), R"("\xC3")");            // a sequence cut short
  // Decoded loosely, C0 AF would give 0x2F, a slash, which UTF-8 allows only as a single byte.
  // Both bytes are therefore escaped separately.
  EXPECT_EQ(YamlScalar("\xc0\xaf"), R"("\xC0\xAF")");    // an overlong form
  EXPECT_EQ(YamlScalar("\xed\xa0\x80"), R"("\xED\xA0\x80")");  // a surrogate
}

}  // namespace
}  // namespace kiosk_v2
