// What a dry run finds that only the real run used to meet: the object store
// refusing the run's credentials, a setup service that is not there, and the
// licences the real run cannot convert. Each dry run ends with the status the
// real run ends with, or names the step that would fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "import_run_fixture.h"
#include "sample_backup.h"
#include "service_process.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNewerTarget = "10.1.2508";

int CountLines(const std::vector<LogLine>& lines, const std::string& msg) {
  return static_cast<int>(std::ranges::count_if(lines, [&](const LogLine& line) { return line.msg == msg; }));
}

class PreflightRunTest : public ImportRunFixture {
 protected:
  std::vector<std::string> Args(const fs::path& archive, std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"-inputFile", archive.string(), "-encryptionPassword", password()};
    for (const std::vector<std::string>& part : {TargetOptions(), more}) args.insert(args.end(), part.begin(), part.end());
    return args;
  }
};

TEST_F(PreflightRunTest, AWrongObjectStoreSecretEndsTheDryRunAndTheRunWithFailures) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path archive = WriteArchive();
  const Environment wrong_secret = {{"AWS_SECRET_ACCESS_KEY", "not-the-store-secret"}};

  const Outcome dry = ImportWith(Args(archive, {"-dryRun"}), wrong_secret);
  const Outcome real = ImportWith(Args(archive), wrong_secret);

  struct Expected {
    const Outcome& run;
    std::string last;
  };
  for (const Expected& e : {Expected{dry, "VX8 importer dry run found failures"},
                            Expected{real, "VX8 importer completed with failures"}}) {
    SCOPED_TRACE(e.last);
    EXPECT_EQ(e.run.status, 3) << e.run.shown;
    const auto lines = ParseLogLines(e.run.out);
    ASSERT_FALSE(lines.empty()) << e.run.shown;
    EXPECT_EQ(lines.back().msg, e.last) << e.run.shown;
    EXPECT_EQ(lines.back().line["failedFolders"], 4) << "one version folder per product of the sample";
    EXPECT_EQ(lines.back().line["failedRecords"], 0);
    std::vector<std::string> folder_errors;
    for (const LogLine& line : lines) {
      if (line.msg == "Failed to walk through vpack directory") folder_errors.push_back(line.line["error"]);
    }
    EXPECT_THAT(folder_errors, ::testing::Each(::testing::HasSubstr("403 SignatureDoesNotMatch")));
    // The licences the sample's services carry that do not convert: the
    // same warnings whether the run writes or not.
    EXPECT_EQ(CountLines(lines, "Failed to convert VX8 license to VX10 license"), 2) << e.run.shown;
  }
  EXPECT_EQ(SummaryCounts(Summary(dry)), SummaryCounts(Summary(real)));
}

TEST_F(PreflightRunTest, ADryRunNamesASetupServiceThatIsNotThere) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const std::string nobody = "http://127.0.0.1:" + std::to_string(testsupport::FreeTcpPort());
  // The sample's source console served HTTPS, so the run needs the service.
  const Outcome dry = ImportWith(Args(WriteArchive(), {"-vantorSetupURL", nobody, "-dryRun"}));

  EXPECT_EQ(dry.status, 1) << dry.shown;
  const auto lines = ParseLogLines(dry.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().msg, "Failed to start importer") << dry.shown;
  EXPECT_THAT(lines.back().line.value("error", ""), ::testing::StartsWith("import secure config: check setup service: "));
  EXPECT_THAT(SetupRequests(), ::testing::IsEmpty());
}

// A backup that holds a QJ5 kiosk and a QJ5 group twice: the real run
// imports the first of each, skips the second kiosk and refuses the second
// group; the dry run, which writes nothing, predicts just that.
TEST_F(PreflightRunTest, ADryRunPredictsWhatASecondRecordOfOneDocumentMeets) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path folder = WriteArchive().parent_path() / "twice";
  auto source = SampleSource::Stage(folder / "source");
  ASSERT_TRUE(source) << source.error().message();
  for (const auto& [file, line] : {std::pair{"jzt/data/instance.json", 9}, std::pair{"jzt/data/group.json", 8}}) {
    std::ifstream in(source->folder() / file);
    std::vector<std::string> lines;
    for (std::string text; std::getline(in, text);) lines.push_back(text);
    ASSERT_GE(lines.size(), static_cast<std::size_t>(line)) << file;
    lines.push_back(lines[line - 1]);
    std::string text;
    for (const std::string& kept : lines) text += kept + "\n";
    ASSERT_TRUE(source->Replace(file, text));
  }
  const fs::path archive = folder / "backup.zip";
  ASSERT_TRUE(source->WriteArchive(archive, password()));

  const Outcome dry = ImportWith(Args(archive, {"-dryRun"}));
  const Outcome real = ImportWith(Args(archive));

  EXPECT_EQ(dry.status, 0) << dry.shown;
  EXPECT_EQ(real.status, 0) << real.shown;
  const nlohmann::json predicted = Summary(dry);
  const nlohmann::json counted = Summary(real);
  EXPECT_EQ(SummaryCounts(predicted), SummaryCounts(counted));
  EXPECT_EQ(counted["products"]["QJ5"]["instances"]["skipped"], 1) << real.shown;
  EXPECT_EQ(counted["products"]["QJ5"]["groups"]["refused"], 1) << real.shown;
}

}  // namespace
}  // namespace e2e
