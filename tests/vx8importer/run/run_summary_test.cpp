// The summary's table ends with the records that failed, so a person at the
// terminal sees where to look without searching the log.

#include "vx8importer/run/run_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vx8importer {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(RunSummaryTable, EndsWithTheFirstFailedRecordsAndHowManyMore) {
  RunSummary summary;
  for (std::uint64_t line = 1; line <= FailedRecords::kMaxListed + 3; ++line) {
    const errors::Error boom("boom line " + std::to_string(line));
    summary.inventory.ListFailure(FailedRecordAt(RecordKind::kInstance, line, nullptr, boom), boom);
  }
  const std::string table = summary.Table();
  EXPECT_THAT(table, HasSubstr("\nfailed records:\n  instance.json:1: boom line 1\n"));
  EXPECT_THAT(table, HasSubstr("\n  instance.json:20: boom line 20\n  and 3 more\n"));
  EXPECT_THAT(table, EndsWith("and 3 more\n"));
  EXPECT_THAT(table, Not(HasSubstr("boom line 21")));

  summary.dry_run = true;
  EXPECT_THAT(summary.Table(), HasSubstr("\nrecords that would fail:\n"));
}

TEST(RunSummaryTable, ARunWithoutFailuresListsNone) {
  RunSummary summary;
  // A refusal of a record already present is no failure.
  summary.inventory.ListFailure(FailedRecord{RecordKind::kGroup, 4, "QJ5", "", "group with ID g already exists"},
                                errors::Error("group with ID g already exists", errors::Kind::kAlreadyExists));
  EXPECT_THAT(summary.Table(), Not(HasSubstr("failed records")));
}

}  // namespace
}  // namespace vx8importer
