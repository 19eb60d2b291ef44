/*
 * Checks ParseProperties with two tables of texts, one that must parse and one that must fail. A
 * value case compares the result of Get for chosen keys, an error case compares the complete
 * message. Both share a fixture that sets two environment variables and clears a third, because a
 * ${NAME} reference falls back to the environment when the text doesn't define NAME. The source
 * name passed in has no file behind it and appears only as the prefix of messages.
 */
#include "app/properties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace app {
namespace {

class PropertiesTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VX8_PROPS_TEST_ENV", "from-env", 1);
    // This value looks like a reference itself, which shows that text taken from the environment
    // is not expanded a second time.
    setenv("VX8_PROPS_TEST_REF", "${NOT_EXPANDED}", 1);
    // Cleared in case the calling shell has it set, since the unknown-reference case needs a name
    // without a value.
    unsetenv("VX8_PROPS_TEST_UNSET");
  }
  void TearDown() override {
    unsetenv("VX8_PROPS_TEST_ENV");
    unsetenv("VX8_PROPS_TEST_REF");
  }
};

struct ValueCase {
  std::string name;
  std::string text;
  // Expected value per key; nullopt means the key must be absent.
  std::map<std::string, std::optional<std::string>> want;
};

class PropertiesValueTest : public PropertiesTest, public testing::WithParamInterface<ValueCase> {};

// Get is compared with an optional, so an absent key (nullopt) and a key with an empty value ("")
// are different results.
TEST_P(PropertiesValueTest, ReadsValues) {
  const ValueCase& c = GetParam();
  auto props = ParseProperties(c.text, "test.properties");
  ASSERT_TRUE(props) << props.error().message();
  for (const auto& [key, value] : c.want) EXPECT_EQ(props->Get(key), value) << key;
}

// In ChainedReferences, C is "c", so B becomes "c-" and A, which names B twice, becomes "c-c-".
// The byte order mark is a separate literal because a hex escape takes as many hex digits as
// follow, and the A of "A=1" would be read as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertiesValueTest,
    testing::Values(
        ValueCase{"KeyEqualsValue", "A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
        ValueCase{"CommentsAndBlankLines",
                  "# A=hash\n  ! B=bang\n\n   \t\nC=3",
                  {{"A", std::nullopt}, {"B", std::nullopt}, {"C", "3"}}},
        ValueCase{"WhiteSpaceAroundKeyAndBeforeValueDropped", "  A \t=  v  \n", {{"A", "v  "}}},
        ValueCase{"HashInsideValueIsText", "A=p#ss!\n", {{"A", "p#ss!"}}},
        ValueCase{"EqualsInsideValue", "A=b=c\n", {{"A", "b=c"}}},
        ValueCase{"EmptyValue", "A=\nB=  \n", {{"A", ""}, {"B", ""}}},
        ValueCase{"WindowsLineEnds", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        ValueCase{"ByteOrderMark", "\xEF\xBB\xBF" "A=1\n", {{"A", "1"}}},
        ValueCase{"LaterLineWins", "A=1\nA=2\n", {{"A", "2"}}},
        ValueCase{"KeysAreCaseSensitive", "a=1\n", {{"a", "1"}, {"A", std::nullopt}}},
        ValueCase{"ReferenceToLaterKey", "A=x${B}y\nB=2\n", {{"A", "x2y"}}},
        ValueCase{"ChainedReferences", "A=${B}${B}\nB=${C}-\nC=c\n", {{"A", "c-c-"}, {"B", "c-"}}},
        ValueCase{"ReferenceToEnvironment", "A=${VX8_PROPS_TEST_ENV}\n", {{"A", "from-env"}}},
        ValueCase{"FileWinsOverEnvironment", "A=${VX8_PROPS_TEST_ENV}\nVX8_PROPS_TEST_ENV=file\n", {{"A", "file"}}},
        ValueCase{"EnvironmentValueTakenLiterally", "A=${VX8_PROPS_TEST_REF}\n", {{"A", "${NOT_EXPANDED}"}}},
        ValueCase{"DollarWithoutBraceIsText", "A=$B $ {C}\n", {{"A", "$B $ {C}"}}}),
    [](const testing::TestParamInfo<ValueCase>& param_info) { return param_info.param.name; });

struct ErrorCase {
  std::string name;
  std::string text;
  std::string message;
};

class PropertiesErrorTest : public PropertiesTest, public testing::WithParamInterface<ErrorCase> {};

// The word searched for at the end stands in the text of each error case, so a message that quoted
// a value or a raw line would fail here.
TEST_P(PropertiesErrorTest, FailsNamingLineAndKeyButNoValue) {
  const ErrorCase& c = GetParam();
  auto props = ParseProperties(c.text, "test.properties");
  ASSERT_FALSE(props);
  EXPECT_EQ(props.error().message(), c.message);
  EXPECT_EQ(props.error().message().find("hunter2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertiesErrorTest,
    testing::Values(
        ErrorCase{"LineWithoutEquals", "A=1\n# c\nhunter2\n", "test.properties:3: expected key=value"},
        ErrorCase{"LineWithoutKey", "  =hunter2\n", "test.properties:1: no key before \"=\""},
        ErrorCase{"UnknownReference", "A=1\nB=hunter2${VX8_PROPS_TEST_UNSET}\n",
                  "test.properties:2: cannot expand ${VX8_PROPS_TEST_UNSET}: VX8_PROPS_TEST_UNSET is neither "
                  "in the file nor in the environment"},
        ErrorCase{"UnclosedReference", "A=hunter2${B\nB=1\n", "test.properties:1: reference without a closing \"}\""},
        ErrorCase{"EmptyReference", "A=hunter2${}\n", "test.properties:1: empty reference \"${}\""},
        ErrorCase{"SelfReference", "A=hunter2${A}\n", "test.properties:1: circular reference to ${A}"},
        ErrorCase{"CircularReference", "A=${B}\nB=hunter2${A}\n", "test.properties:1: circular reference to ${A}"}),
    [](const testing::TestParamInfo<ErrorCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace app
