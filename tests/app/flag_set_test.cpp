/*
 * Pins how FlagSet turns a command line into typed values, leftover arguments, error messages and
 * a usage text. A set is built from declarations of name, type, default text and help; Parse then
 * fills it, and the typed getters, Rest and IgnoredOptions read the outcome. Two parameterised
 * suites share the declarations of TestFlags, one for accepted command lines and one for refused
 * ones, while the plain tests cover ignored options, bool options, help requests and the usage
 * text.
 */
#include "app/flag_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// The suites rely on these defaults: a case that does not give inputFile or maxRetries expects
// ./data.zip and 3. The usage test relies on the declarations being out of alphabetical order, and
// on the empty and 0 defaults, to see the sorting and the omission of such defaults.
FlagSet TestFlags() {
  return FlagSet("tool", {
                             {"inputFile", FlagType::kString, "./data.zip", "Input file path"},
                             {"encryptionPassword", FlagType::kString, "", "ZIP file password"},
                             {"maxRetries", FlagType::kUnsigned, "3", "Max retries"},
                             {"count", FlagType::kUnsigned, "0", "Count"},
                         });
}

// A case states the expected value of the three options checked, including those it does not set,
// so it also shows that setting one option leaves the others at their defaults.
struct ParseCase {
  // Becomes part of the test's name, so GoogleTest needs it to be unique within the suite and made
  // of letters, digits or underscores.
  std::string name;
  std::vector<std::string> args;
  std::string input_file;
  std::string password;
  std::uint64_t max_retries;
  // The arguments from the one that stopped the parsing onwards, that one included unless it is a
  // double dash, which is dropped.
  std::vector<std::string> rest;
};

class FlagSetParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(FlagSetParseTest, ReadsValuesAndStopsWhereTheOptionsEnd) {
  const ParseCase& c = GetParam();
  FlagSet flags = TestFlags();
  ASSERT_TRUE(flags.Parse(c.args)) << flags.Parse(c.args).error().message();
  EXPECT_EQ(flags.String("inputFile"), c.input_file);
  EXPECT_EQ(flags.String("encryptionPassword"), c.password);
  EXPECT_EQ(flags.Unsigned("maxRetries"), c.max_retries);
  EXPECT_EQ(flags.Rest(), c.rest);
}

// A joined value starts after the first equals sign, so -encryptionPassword=a=b gives a=b, and a
// separate value is the next argument even if it starts with a dash. The largest number is 2^64 -
// 1, the top of std::uint64_t. For -maxRetries=1 pos -inputFile=x, parsing stops at pos:
// maxRetries is 1, inputFile keeps ./data.zip, and Rest holds pos and -inputFile=x.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagSetParseTest,
    testing::Values(
        ParseCase{"NoArguments", {}, "./data.zip", "", 3, {}},
        ParseCase{"ValueAsNextArgument", {"-inputFile", "a.zip", "-maxRetries", "0"}, "a.zip", "", 0, {}},
        ParseCase{"ValueJoinedByEquals", {"-inputFile=a.zip", "-maxRetries=9"}, "a.zip", "", 9, {}},
        ParseCase{"DoubleDash", {"--inputFile", "a.zip", "--maxRetries=9"}, "a.zip", "", 9, {}},
        ParseCase{"EmptyJoinedText", {"-inputFile="}, "", "", 3, {}},
        ParseCase{"EqualsInsideValue", {"-encryptionPassword=a=b"}, "./data.zip", "a=b", 3, {}},
        ParseCase{"NextArgumentTakenEvenWithDash", {"-encryptionPassword", "-x-"}, "./data.zip", "-x-", 3, {}},
        ParseCase{"LastOccurrenceWins", {"-maxRetries=1", "-maxRetries=2"}, "./data.zip", "", 2, {}},
        ParseCase{"LargestUnsigned", {"-maxRetries=18446744073709551615"}, "./data.zip", "", 18446744073709551615u, {}},
        ParseCase{"StopsAtFirstNonOption", {"-maxRetries=1", "pos", "-inputFile=x"}, "./data.zip", "", 1, {"pos", "-inputFile=x"}},
        ParseCase{"LoneDashIsNotAnOption", {"-", "-inputFile=x"}, "./data.zip", "", 3, {"-", "-inputFile=x"}},
        ParseCase{"DoubleDashEndsOptionsAndIsDropped", {"-inputFile=x", "--", "-maxRetries=9"}, "x", "", 3, {"-maxRetries=9"}}),
    [](const testing::TestParamInfo<ParseCase>& param_info) { return param_info.param.name; });

struct ErrorCase {
  std::string name;
  std::vector<std::string> args;
  // Compared for equality with the whole message, so a value that slipped into the text would fail
  // the case.
  std::string message;  // exact complaint
};

class FlagSetErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(FlagSetErrorTest, Complains) {
  const ErrorCase& c = GetParam();
  FlagSet flags = TestFlags();
  const Status parsed = flags.Parse(c.args);
  ASSERT_FALSE(parsed);
  // A request for help also arrives as a failed Status, so a real complaint must be
  // distinguishable from it.
  EXPECT_FALSE(errors::Is(parsed.error(), ErrHelp));
  EXPECT_EQ(parsed.error().message(), c.message);
}

// The messages leave out the value that was given: the misspelt --encryptionPasword=hunter2 is
// reported by name alone, so a password does not end up in the output. Bad syntax is cut at the
// equals sign for the same effect, which turns -=hunter2 into a lone dash. The number
// 18446744073709551616 is one more than 64 bits can hold and is told apart from text that is not a
// number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagSetErrorTest,
    testing::Values(
        ErrorCase{"Undefined", {"-nosuch"}, "flag provided but not defined: -nosuch"},
        ErrorCase{"UndefinedWithValueKeepsValueOut", {"--encryptionPasword=hunter2"}, "flag provided but not defined: -encryptionPasword"},
        ErrorCase{"NegativeUnsigned", {"-maxRetries=-1"}, "invalid value for flag -maxRetries: parse error"},
        ErrorCase{"SignedPlus", {"-maxRetries", "+1"}, "invalid value for flag -maxRetries: parse error"},
        ErrorCase{"NotANumber", {"-maxRetries", "3x"}, "invalid value for flag -maxRetries: parse error"},
        ErrorCase{"EmptyNumber", {"-maxRetries="}, "invalid value for flag -maxRetries: parse error"},
        ErrorCase{"Fraction", {"-maxRetries=1.5"}, "invalid value for flag -maxRetries: parse error"},
        ErrorCase{"TooLarge", {"-maxRetries=18446744073709551616"}, "invalid value for flag -maxRetries: value out of range"},
        ErrorCase{"NumberTakesTheNextOptionAsItsValue", {"-maxRetries", "-encryptionPassword=hunter2"}, "invalid value for flag -maxRetries: parse error"},
        ErrorCase{"MissingValue", {"-inputFile"}, "flag needs an argument: -inputFile"},
        ErrorCase{"ThreeDashes", {"---encryptionPassword=hunter2"}, "bad flag syntax: ---encryptionPassword"},
        ErrorCase{"NoName", {"-=hunter2"}, "bad flag syntax: -"},
        ErrorCase{"ErrorAfterGoodOptions", {"-inputFile=x", "-nosuch"}, "flag provided but not defined: -nosuch"}),
    [](const testing::TestParamInfo<ErrorCase>& param_info) { return param_info.param.name; });

// A bool option alone is true and leaves the next argument alone; only a
// joined value sets it otherwise.
TEST(FlagSetTest, IgnoredOptionsAreTheDeclaredOnesAfterParsingStopped) {
  FlagSet flags = TestFlags();
  // Parsing sets count and stops at backup.zip. Of the arguments after it, -not-an-option and
  // -nosuch are not declared and inputFile has no dash, so they are not reported. The two that are
  // come back without dashes or values, in command-line order.
  ASSERT_TRUE(flags.Parse(std::vector<std::string>{"-count=1", "backup.zip", "-encryptionPassword", "-not-an-option",
                                                   "--maxRetries=2", "-nosuch", "inputFile", "-", "--"}));
  EXPECT_EQ(flags.IgnoredOptions(), (std::vector<std::string>{"encryptionPassword", "maxRetries"}));
}

TEST(FlagSetTest, BoolOptionTakesNoArgumentUnlessJoined) {
  struct Case {
    std::vector<std::string> args;
    bool dry_run;
    std::vector<std::string> rest;
  };
  // In --dryRun false the word is not joined, so dryRun stays true and the word becomes the first
  // leftover argument. When the option is repeated, as in -dryRun=0 -dryRun=t, the last one
  // counts.
  for (const Case& c : std::vector<Case>{
           {{}, false, {}},
           {{"-dryRun"}, true, {}},
           {{"--dryRun", "false"}, true, {"false"}},
           {{"-dryRun", "-maxRetries=1"}, true, {}},
           {{"-dryRun=false"}, false, {}},
           {{"-dryRun=F"}, false, {}},
           {{"-dryRun=0", "-dryRun=t"}, true, {}},
           {{"-dryRun=TRUE"}, true, {}},
       }) {
    FlagSet flags("tool", {{"dryRun", FlagType::kBool, "false", "Dry run"},
                           {"maxRetries", FlagType::kUnsigned, "3", "Max retries"}});
    const Status parsed = flags.Parse(c.args);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(flags.Bool("dryRun"), c.dry_run) << testing::PrintToString(c.args);
    EXPECT_EQ(flags.Rest(), c.rest) << testing::PrintToString(c.args);
  }
}

TEST(FlagSetTest, BoolOptionRefusesOtherWordsAndShowsNoType) {
  FlagSet flags("tool", {{"dryRun", FlagType::kBool, "false", "Dry run"}});
  const Status parsed = flags.Parse(std::vector<std::string>{"-dryRun=yes"});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "invalid boolean value for flag -dryRun");
  // Unlike the other types, a bool shows no type word after its name, and its default of false is
  // left out.
  EXPECT_EQ(flags.Usage(), "Usage of tool:\n  -dryRun\n    \tDry run\n");
}

TEST(FlagSetTest, HelpNamesAskForTheOptionList) {
  for (const std::string arg : {"-h", "-help", "--help", "--h", "-help=1"}) {
    FlagSet flags = TestFlags();
    // The undefined -nosuch comes after the help request and must not be reached: the result has
    // to be ErrHelp, not a complaint about that option.
    const std::vector<std::string> args{"-maxRetries=1", arg, "-nosuch"};
    const Status parsed = flags.Parse(args);
    ASSERT_FALSE(parsed) << arg;
    EXPECT_TRUE(errors::Is(parsed.error(), ErrHelp)) << arg;
  }
}

// The name h asks for help only while the set does not declare it. Once declared, it takes the
// next argument as its value like other string options.
TEST(FlagSetTest, DeclaredHelpOptionIsAnOrdinaryOption) {
  FlagSet flags("tool", {{"h", FlagType::kString, "", "host"}});
  ASSERT_TRUE(flags.Parse(std::vector<std::string>{"-h", "example"}));
  EXPECT_EQ(flags.String("h"), "example");
}

TEST(FlagSetTest, UsageListsOptionsSortedWithTypesHelpAndNonZeroDefaults) {
  FlagSet flags = TestFlags();
  // Values given on the command line do not change the defaults shown.
  ASSERT_TRUE(flags.Parse(std::vector<std::string>{"-maxRetries=8", "-inputFile=x"}));
  // A string default is shown in quotes and a number without them. The lines for count and
  // encryptionPassword have no default note, since theirs are 0 and empty.
  EXPECT_EQ(flags.Usage(),
            "Usage of tool:\n"
            "  -count uint\n"
            "    \tCount\n"
            "  -encryptionPassword string\n"
            "    \tZIP file password\n"
            "  -inputFile string\n"
            "    \tInput file path (default \"./data.zip\")\n"
            "  -maxRetries uint\n"
            "    \tMax retries (default 3)\n");
}

}  // namespace
}  // namespace app
