#include <cstdlib>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "initialize/dotenv.h"

namespace {

using initialize::DotenvEntries;
using initialize::ParseDotenv;

TEST(Dotenv, ReadsNamesValuesQuotesAndComments) {
  // In HASH the # follows a letter and stays in the value, while in SPACED a blank before it
  // starts a comment. Double quotes turn \t into a tab but keep the unknown \x with its backslash;
  // single quotes change nothing.
  const std::string text =
      "# settings of the importer\n"
      "\n"
      "PLAIN=1\n"
      "export SPACED = two words   # a comment\n"
      "HASH=a#b\n"
      "SINGLE='kept # literally, $HOME and \\n too'\n"
      "DOUBLE=\"tab\\there \\\"quoted\\\" back\\\\slash \\x\"\n"
      "EMPTY=\n"
      "MULTI=\"first\n"
      "second\"  # after a quoted value\n"
      "WINDOWS=crlf\r\n"
      "\t  INDENTED.NAME=yes\n"
      "PLAIN=last one wins";
  const auto entries = ParseDotenv(text);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  EXPECT_EQ(*entries, (DotenvEntries{
                          {"PLAIN", "last one wins"},
                          {"SPACED", "two words"},
                          {"HASH", "a#b"},
                          {"SINGLE", "kept # literally, $HOME and \\n too"},
                          {"DOUBLE", "tab\there \"quoted\" back\\slash \\x"},
                          {"EMPTY", ""},
                          {"MULTI", "first\nsecond"},
                          {"WINDOWS", "crlf"},
                          {"INDENTED.NAME", "yes"},
                      }));
}

TEST(Dotenv, RejectsMalformedTextNamingTheLineButNeverAValue) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"OK=1\nNOVALUE\n", "line 2: expected \"=\" after NOVALUE"},
      {"=secret\n", "line 1: expected a variable name"},
      {"1ABC=secret\n", "line 1: expected a variable name"},
      {"A-B=secret\n", "line 1: expected \"=\" after A"},
      {"A=ok\nTOKEN=\"s3cr3t\n", "line 2: the quoted value of TOKEN is not closed"},
      {"TOKEN='s3cr3t' s3cr3t\n", "line 1: text after the quoted value of TOKEN"},
      {"export\n", "line 1: expected \"=\" after export"},
  };
  for (const auto& c : cases) {
    const auto entries = ParseDotenv(c.text);
    ASSERT_FALSE(entries.has_value()) << c.text;
    EXPECT_EQ(entries.error().message(), c.message);
    EXPECT_THAT(entries.error().message(), ::testing::Not(::testing::HasSubstr("s3cr3t")));
  }
}

TEST(Dotenv, LoadKeepsVariablesThatAreAlreadySetAndIgnoresABrokenFileWhole) {
  loggertest::TempDir dir;
  setenv("VX8_DOTENV_KEEP", "from the environment", 1);
  setenv("VX8_DOTENV_EMPTY", "", 1);
  unsetenv("VX8_DOTENV_NEW");
  unsetenv("VX8_DOTENV_BROKEN");

  std::ofstream(dir / "good.env") << "VX8_DOTENV_KEEP=from the file\nVX8_DOTENV_EMPTY=filled\nVX8_DOTENV_NEW=new\n";
  ASSERT_TRUE(initialize::LoadDotenv(dir / "good.env"));
  EXPECT_STREQ(getenv("VX8_DOTENV_KEEP"), "from the environment");
  EXPECT_STREQ(getenv("VX8_DOTENV_EMPTY"), "");
  EXPECT_STREQ(getenv("VX8_DOTENV_NEW"), "new");

  std::ofstream(dir / "broken.env") << "VX8_DOTENV_BROKEN=1\nthis line is not an entry\n";
  EXPECT_FALSE(initialize::LoadDotenv(dir / "broken.env"));
  EXPECT_EQ(getenv("VX8_DOTENV_BROKEN"), nullptr);

  EXPECT_FALSE(initialize::LoadDotenv(dir / "missing.env"));

  std::ofstream(dir / "huge.env") << "VX8_DOTENV_BROKEN=1\n" << std::string(initialize::kMaxDotenvBytes, '#');
  const Status huge = initialize::LoadDotenv(dir / "huge.env");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(), dir / "huge.env" + ": file too large: " +
                                        std::to_string(initialize::kMaxDotenvBytes + 20) + " bytes, the limit is " +
                                        std::to_string(initialize::kMaxDotenvBytes) + " bytes");
  EXPECT_EQ(getenv("VX8_DOTENV_BROKEN"), nullptr);
}

}  // namespace
