/*
 * Checks how ReportCompletedRun turns the tallies of a finished run into an exit status and a
 * single log line. Each case fills a RunSummary's inventory through a callback; the report is then
 * run under log capture and its JSON line compared with the expected message, level and failure
 * counts.
 */
#include "app/run_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "log_capture.h"

namespace app {
namespace {

using vx8importer::RecordKind;
using vx8importer::RecordOutcome;
using vx8importer::VpackOutcome;

TEST(ReportCompletedRun, FailuresOfRecordsOrFoldersEndWithStatusThreeRefusalsDoNot) {
  // The kAlreadyExists kind is what marks this failure as a refusal. The plain Fail("boom") in a
  // later case has no such kind and counts as a failed record.
  const errors::Error refused("group with ID g already exists", errors::Kind::kAlreadyExists);
  struct Case {
    std::string name;
    bool dry_run;
    std::function<void(vx8importer::ImportTally&)> count;
    ExitStatus status;
    std::string msg;
    // A value of -1 means that the line must be at info level and carry no failure count.
    std::int64_t failed_records;
    std::int64_t failed_folders;
  };
  // Unreadable lines count as failed records, so one failed record and one such line give 2. For
  // folders, the 2 reported inside a VpackOutcome and 1 for the vpack that failed as a whole give
  // 3. A dry run changes the message but not the status.
  for (const Case& c : std::vector<Case>{
           {"imports, skips and refusals", false,
            [&](vx8importer::ImportTally& tally) {
              tally.CountRecord(RecordKind::kInstance, "KIOSK", RecordOutcome::kImported);
              tally.CountRecord(RecordKind::kInstance, "KIOSK", RecordOutcome::kSkippedAsPresent);
              tally.CountRecord(RecordKind::kGroup, "KIOSK", Fail(refused));
            },
            kExitSuccess, "VX8 importer completed successfully", -1, -1},
           {"a failed record and a line that is not one", false,
            [](vx8importer::ImportTally& tally) {
              tally.CountRecord(RecordKind::kInstance, "ZNCORE", Fail("boom"));
              tally.CountUnreadable(RecordKind::kGroup);
            },
            kExitCompletedWithFailures, "VX8 importer completed with failures", 2, 0},
           {"vpack folders only", false,
            [](vx8importer::ImportTally& tally) {
              tally.CountVpack("QJ5", VpackOutcome{.files = 1, .bytes = 3, .failed_folders = 2});
              tally.CountVpack("KIOSK", Fail("failed to read vpack directory"));
            },
            kExitCompletedWithFailures, "VX8 importer completed with failures", 0, 3},
           {"a dry run that would fail", true,
            [](vx8importer::ImportTally& tally) { tally.CountVpack("QJ5", Fail("403 SignatureDoesNotMatch")); },
            kExitCompletedWithFailures, "VX8 importer dry run found failures", 0, 1},
           {"a dry run that would not", true, [](vx8importer::ImportTally&) {}, kExitSuccess,
            "VX8 importer dry run completed successfully", -1, -1},
       }) {
    SCOPED_TRACE(c.name);
    vx8importer::RunSummary summary{.dry_run = c.dry_run};
    c.count(summary.inventory);
    // Starts at a status that no case expects, so the check passes only if the call inside the
    // capture assigned it.
    ExitStatus status = kExitFailure;
    const auto lines = testsupport::CaptureLogLines([&] { status = ReportCompletedRun(summary); });
    EXPECT_EQ(status, c.status);
    // Must hold before lines[0] is read, and also shows that the outcome is logged exactly once.
    ASSERT_EQ(lines.size(), 1u);
    const auto line = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(line["msg"], c.msg);
    if (c.failed_records < 0) {
      EXPECT_EQ(line["level"], "info");
      EXPECT_FALSE(line.contains("failedRecords"));
      continue;
    }
    EXPECT_EQ(line["level"], "warn");
    EXPECT_EQ(line["failedRecords"], c.failed_records);
    EXPECT_EQ(line["failedFolders"], c.failed_folders);
  }
}

}  // namespace
}  // namespace app
