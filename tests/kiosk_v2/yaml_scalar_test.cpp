// Values of the licence content's YAML: plain exactly when every YAML 1.1 and
// 1.2 reader takes the plain form for that text, and read back unchanged.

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

// Checks two things for each case: the exact spelling, and that a real YAML parser gets the
// original text back from it.
TEST_P(YamlScalarTest, WritesTheValueAndReadsItBack) {
  const ScalarCase& c = GetParam();
  const std::string written = YamlScalar(c.text);
  EXPECT_EQ(written, c.written);

  // The value is parsed behind a key, since that is where a colon with a space or a hash after a
  // space would change the structure. The map and size checks catch a value that spilled out of
  // its place.
  const YAML::Node read = YAML::Load("key: " + written + "\n");
  ASSERT_TRUE(read.IsMap());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read["key"].as<std::string>(), c.text);
  // A plain value goes through the reader's type resolution; a quoted one
  // is text by its tag.
  EXPECT_EQ(read["key"].Tag(), written.starts_with('"') ? "!" : "?");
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

// The two YAML versions differ here as well. "1:30" is 90 in base 60 under 1.1, "007" is octal in
// 1.1 but decimal in 1.2, and "0o17" is 15 in 1.2 alone. "4.1.0" is included because the 1.1 float
// pattern admits further dots after the first.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndTimes, YamlScalarTest,
    ::testing::Values(Quoted("25", R"("25")"), Quoted("0", R"("0")"), Quoted("007", R"("007")"),
                      Quoted("+7", R"("+7")"), Quoted("-7", R"("-7")"), Quoted("1_000", R"("1_000")"),
                      Quoted("0b101", R"("0b101")"), Quoted("0x1F", R"("0x1F")"), Quoted("0o17", R"("0o17")"),
                      Quoted("1:30", R"("1:30")"), Quoted("190:20:30.15", R"("190:20:30.15")"),
                      Quoted("1.5", R"("1.5")"), Quoted(".5", R"(".5")"), Quoted("1.", R"("1.")"),
                      Quoted("1e3", R"("1e3")"), Quoted("6.8523015e+5", R"("6.8523015e+5")"),
                      Quoted("4.1.0", R"("4.1.0")"), Quoted(".inf", R"(".inf")"), Quoted("-.Inf", R"("-.Inf")"),
                      Quoted(".NaN", R"(".NaN")"), Quoted("2025-12-31", R"("2025-12-31")"),
                      Quoted("2001-12-14t21:59:43.10-05:00", R"("2001-12-14t21:59:43.10-05:00")"),
                      Quoted("2001-12-14 21:59:43.10 -5", R"("2001-12-14 21:59:43.10 -5")")));

// Covers marks that open another construct at the start of a value, a colon before a space or at
// the end, a hash after a space, and outer spaces that a reader would strip. A backslash is
// doubled only once the text is quoted; alone it stays plain, as in the first suite.
INSTANTIATE_TEST_SUITE_P(
    CannotStandPlain, YamlScalarTest,
    ::testing::Values(Quoted("Kiosk: Pro", R"("Kiosk: Pro")"), Quoted("ends:", R"("ends:")"),
                      Quoted("a #b", R"("a #b")"), Quoted("  lead", R"("  lead")"), Quoted("trail ", R"("trail ")"),
                      Quoted("it's", R"("it's")"), Quoted(R"(say "hi")", R"("say \"hi\"")"),
                      Quoted("back\\slash \"q\"", R"("back\\slash \"q\"")"), Quoted("-dash", R"("-dash")"),
                      Quoted("- item", R"("- item")"), Quoted("? q", R"("? q")"), Quoted(":x", R"(":x")"),
                      Quoted(",c", R"(",c")"), Quoted("[x]", R"("[x]")"), Quoted("{x}", R"("{x}")"),
                      Quoted("#c", R"("#c")"), Quoted("&anchor", R"("&anchor")"), Quoted("*alias", R"("*alias")"),
                      Quoted("!tag", R"("!tag")"), Quoted("|lit", R"("|lit")"), Quoted(">fold", R"(">fold")"),
                      Quoted("%dir", R"("%dir")"), Quoted("@at", R"("@at")"), Quoted("`tick", R"("`tick")")));

INSTANTIATE_TEST_SUITE_P(
    Escaped, YamlScalarTest,
    ::testing::Values(Quoted("line\nbreak", R"("line\nbreak")"), Quoted("cr\r\nlf", R"("cr\r\nlf")"),
                      Quoted("tab\tin", R"("tab\tin")"), Quoted(std::string("nul\0in", 6), R"("nul\0in")"),
                      Quoted("bell\a", R"("bell\a")"), Quoted("esc\x1b", R"("esc\e")"),
                      Quoted("ctl\x01", R"("ctl\x01")"), Quoted("del\x7f", R"("del\x7F")"),
                      Quoted("nel\u0085", R"("nel\x85")"), Quoted("c1\u0090", R"("c1\x90")"),
                      Quoted("ls\u2028ps\u2029", R"("ls\u2028ps\u2029")"), Quoted("\ufeffbom", R"("\uFEFFbom")")));

// The length would expose a matcher that recurses once per character and runs out of stack. The
// digits must still count as a possible number, and the words must still come out without quotes.
TEST(YamlScalarOfLongTextTest, QuotesALongTextThatMayBeANumberAndKeepsOtherLongTextPlain) {
  const std::string digits(200000, '7');
  EXPECT_EQ(YamlScalar(digits), '"' + digits + '"');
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
