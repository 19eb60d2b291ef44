#include "vx8importer/run/vx8_metadata.h"

#include "commons/fsutil/whole_file.h"
#include "crafted_archives.h"
#include "memory_limit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vx8importer {
namespace {

struct ValidateCase {
  std::string name;
  std::string yaml;
  // Points at one of the declared errors, which is matched with errors::Is and not by its text.
  const errors::Error* want;  // nullptr: valid
};

class VX8MetadataValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(VX8MetadataValidateTest, DecodesAndValidates) {
  const ValidateCase& c = GetParam();
  auto metadata = DecodeVX8Metadata(c.yaml);
  // Fatal, so a case in this table must hold text that decodes; text that does not belongs in
  // RefusesValuesOfTheWrongKind.
  ASSERT_TRUE(metadata) << metadata.error().message();
  const Status valid = metadata->Validate();
  if (c.want == nullptr) {
    EXPECT_TRUE(valid) << valid.error().message();
  } else {
    ASSERT_FALSE(valid);
    EXPECT_TRUE(errors::Is(valid.error(), *c.want)) << valid.error().message();
  }
}

// Non-zero counts that satisfy Validate, so that a case using them depends on its dbVersion alone.
constexpr const char* kCounts = "configuration:\n  myTevrinConfigs: 5\n  productConfigs: 5\n";

// The version is compared as written: 1 and "1" pass, 1.0 and " 1" do not. A version of nothing
// but blanks counts as empty, not as incompatible. For the counts zero is refused and an absent
// count is treated the same way, yet negative ones pass. MissingVersionCheckedBeforeCounts lacks
// both, so its expected error fixes the order of the checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, VX8MetadataValidateTest,
    ::testing::Values(
        ValidateCase{"UnquotedVersionIsText", std::string("dbVersion: 1\n") + kCounts, nullptr},
        ValidateCase{"QuotedVersion", std::string("dbVersion: \"1\"\nsha256: abc\nextra: [1, 2]\n") + kCounts, nullptr},
        ValidateCase{"NegativeCountsPass",
                     "dbVersion: 1\nconfiguration: {myTevrinConfigs: -1, productConfigs: -2}\n", nullptr},
        ValidateCase{"UnsupportedVersion", std::string("dbVersion: 2\n") + kCounts, &ErrIncompatibleVX8Version},
        ValidateCase{"VersionMatchedAsWritten", std::string("dbVersion: 1.0\n") + kCounts, &ErrIncompatibleVX8Version},
        ValidateCase{"VersionNotTrimmed", std::string("dbVersion: \" 1\"\n") + kCounts, &ErrIncompatibleVX8Version},
        ValidateCase{"NoConsoleConfigs",
                     "dbVersion: 1\nconfiguration: {myTevrinConfigs: 0, productConfigs: 5}\n",
                     &ErrRequiredBackupDataMissing},
        ValidateCase{"NoProductConfigs", "dbVersion: 1\nconfiguration: {myTevrinConfigs: 3}\n",
                     &ErrRequiredBackupDataMissing},
        ValidateCase{"NoConfiguration", "dbVersion: 1\n", &ErrRequiredBackupDataMissing},
        ValidateCase{"MissingVersionCheckedBeforeCounts", "configuration: {}\n", &ErrDBVersionEmpty},
        ValidateCase{"BlankVersion", std::string("dbVersion: \" \\t\"\n") + kCounts, &ErrDBVersionEmpty},
        ValidateCase{"NullVersion", std::string("dbVersion: ~\n") + kCounts, &ErrDBVersionEmpty},
        ValidateCase{"EmptyFile", "", &ErrDBVersionEmpty}),
    [](const ::testing::TestParamInfo<ValidateCase>& param_info) { return param_info.param.name; });

TEST(VX8MetadataDecodeTest, ReadsEveryField) {
  // 0x10 is read as hexadecimal, giving 16, and eventHistory holds the largest signed 64-bit
  // number.
  auto metadata = DecodeVX8Metadata(
      "dbVersion: 1\nsha256: 9f86d0\nconfiguration:\n  users: 7\n  myTevrinConfigs: 0x10\n"
      "  productConfigs: 3\n  productReports: -4\n  eventHistory: 9223372036854775807\n");
  ASSERT_TRUE(metadata) << metadata.error().message();
  EXPECT_EQ(metadata->DBVersion, "1");
  EXPECT_EQ(metadata->SHA256, "9f86d0");
  EXPECT_EQ(metadata->Configuration.Users, 7);
  EXPECT_EQ(metadata->Configuration.MyTevrinConfigs, 16);
  EXPECT_EQ(metadata->Configuration.ProductConfigs, 3);
  EXPECT_EQ(metadata->Configuration.ProductReports, -4);
  EXPECT_EQ(metadata->Configuration.EventHistory, 9223372036854775807);
}

TEST(VX8MetadataDecodeTest, RefusesValuesOfTheWrongKind) {
  struct Case {
    const char* yaml;
    const char* error;
  };
  for (const Case& c : {
           Case{"configuration: {productConfigs: 1.5}", "line 1: \"productConfigs\" is not a whole number"},
           Case{"configuration: {productConfigs: \"5\"}", "line 1: \"productConfigs\" is not a whole number"},
           Case{"configuration:\n  users: many", "line 2: \"users\" is not a whole number"},
           Case{"configuration: {users: 9223372036854775808}", "line 1: \"users\" is not a whole number"},
           Case{"configuration: {users: [1]}", "line 1: \"users\" is not a whole number"},
           Case{"configuration: 5", "line 1: \"configuration\" is not a mapping"},
           Case{"dbVersion: [1]", "line 1: \"dbVersion\" is not a text"},
           Case{"- dbVersion: 1", "the metadata is not a YAML mapping"},
           Case{"dbVersion: [1", "yaml-cpp: error at line 1"},
       }) {
    auto metadata = DecodeVX8Metadata(c.yaml);
    ASSERT_FALSE(metadata) << c.yaml;
    // Searches for the text anywhere in the message, so wording around it may vary.
    EXPECT_NE(metadata.error().message().find(c.error), std::string::npos)
        << c.yaml << " -> " << metadata.error().message();
  }
}

class LoadVX8MetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx8-metadata-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Taken after mkdtemp has filled in the X's, so dir_ is the real folder.
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& text) {
    const std::string path = (dir_ / "metadata.yml").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(LoadVX8MetadataTest, ReadsTheFile) {
  auto metadata = LoadVX8Metadata(Write(std::string("dbVersion: 1\n") + kCounts));
  ASSERT_TRUE(metadata) << metadata.error().message();
  EXPECT_TRUE(metadata->Validate());
}

TEST_F(LoadVX8MetadataTest, MissingFileErrorNamesThePath) {
  // The folder exists but Write was not called, so opening the file is what fails.
  const std::string path = (dir_ / "metadata.yml").string();
  auto metadata = LoadVX8Metadata(path);
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().message(), "open " + path + ": No such file or directory");
}

TEST_F(LoadVX8MetadataTest, DecodingErrorIsWrappedAsUnmarshal) {
  auto metadata = LoadVX8Metadata(Write("configuration: {users: x}\n"));
  ASSERT_FALSE(metadata);
  // Compares the whole message, so the decoder's own text must follow "unmarshal: " unchanged,
  // including its line number.
  EXPECT_EQ(metadata.error().message(), "unmarshal: line 1: \"users\" is not a whole number");
}

TEST_F(LoadVX8MetadataTest, AFileOverTheLimitIsRefusedBeforeItIsParsed) {
  std::string at_limit = std::string("dbVersion: 1\n") + kCounts + "#";
  at_limit += std::string(kMaxMetadataBytes - at_limit.size() - 1, '.') + "\n";
  ASSERT_EQ(at_limit.size(), kMaxMetadataBytes);
  auto read = LoadVX8Metadata(Write(at_limit));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->DBVersion, "1");

  // A list a YAML parser would spend gigabytes on, for a few kilobytes in an archive.
  const std::string list = archiver_test::MetadataTooLargeToParse();
  const std::string path = Write(list);
  auto refused = LoadVX8Metadata(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "metadata file too large: " + std::to_string(list.size()) + " bytes");
  EXPECT_TRUE(errors::Is(refused.error(), fsutil::ErrFileTooLarge));
  // Parsed, that list took more than a gigabyte.
  const auto bounded = testsupport::RunWithMemoryGrowthLimit(64 << 20, [&] { return LoadVX8Metadata(path) ? 1 : 0; });
  EXPECT_EQ(bounded.exit_code, 0) << "1: the list was read, -1: the memory limit was reached";
}

}  // namespace
}  // namespace vx8importer
