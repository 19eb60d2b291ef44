// The run's account of itself against the local platform: the "Import
// summary" line counts what the stores then hold, a dry run writes nothing
// anywhere and predicts what the real run reports, and a dry run after a real
// run predicts the skips and refusals a second run meets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "import_run_fixture.h"
#include "seeded_accounts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kNewerTarget = "10.1.2508";

// "<bucket> N objects" of the report, by bucket.
std::map<std::string, std::int64_t> ObjectsPerBucket(const std::string& report) {
  // A bucket without a row has no entry, which is not the same as an entry of 0 when the map is
  // compared.
  std::map<std::string, std::int64_t> objects;
  // A row such as "zncore   12 objects" gives {"zncore": 12}. The iterator refers to this regex
  // while it runs, so it has to be a named object, not a temporary.
  const std::regex row(R"((zncore|znvantor-vpack) +(\d+) objects)");
  for (std::sregex_iterator it(report.begin(), report.end(), row), end; it != end; ++it) {
    objects[(*it)[1]] = std::stoll((*it)[2]);
  }
  return objects;
}

class SummaryRunTest : public ImportRunFixture {
 protected:
  static std::int64_t Of(const json& summary, const std::string& product, const std::string& kind,
                         const std::string& name) {
    // at() throws on a missing product, kind or name, so a count the summary lacks fails the test
    // instead of passing for 0.
    return summary.at("products").at(product).at(kind).at(name).get<std::int64_t>();
  }
};

TEST_F(SummaryRunTest, DryRunOnAFreshInstallationWritesNothingAndPredictsTheRealRun) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path archive = WriteArchive();
  // The baselines are taken after seeding, so that its own changes don't count against the dry
  // run. commands_before marks where MongoWritesSince starts looking.
  const std::size_t commands_before = MongoCommands().size();
  const std::vector<std::string> keys_before = CacheKeys();
  const Outcome report_before = Report();
  ASSERT_EQ(report_before.status, 0) << report_before.shown;

  const Outcome dry = Import(archive, password(), {"-dryRun"});

  ASSERT_EQ(dry.status, 0) << dry.shown;
  const auto dry_lines = ParseLogLines(dry.out);
  EXPECT_NE(FindLogLine(dry_lines, "VX8 importer dry run completed successfully"), nullptr) << dry.shown;
  EXPECT_EQ(FindLogLine(dry_lines, "VX8 importer completed successfully"), nullptr) << dry.shown;
  EXPECT_NE(FindLogLine(dry_lines, "Device API URLs"), nullptr) << dry.shown;
  // Shows that commands are being recorded; without this, an empty list of writes in the next
  // check could mean that nothing was recorded at all.
  EXPECT_GT(MongoCommands().size(), commands_before) << "the dry run reads the target";
  EXPECT_THAT(MongoWritesSince(commands_before), ::testing::IsEmpty());
  EXPECT_EQ(CacheKeys(), keys_before);
  EXPECT_THAT(SetupRequests(), ::testing::IsEmpty());
  const Outcome report_after = Report();
  EXPECT_EQ(report_after.out, report_before.out) << "the stores and buckets as the report shows them";
  ExpectNoWorkFolderLeft();

  const json predicted = Summary(dry);
  EXPECT_EQ(predicted["dryRun"], true);
  EXPECT_EQ(predicted["settings"]["secureConnection"], "checked");
  std::vector<std::string> files;
  for (const LogLine& line : dry_lines) {
    // Bucket and key are joined with a slash, so a key that itself starts with "zncore/" in bucket
    // "zncore" yields the doubled "zncore/zncore/" expected below.
    if (line.msg == "Vpack file") files.push_back(line.line["bucket"].get<std::string>() + "/" +
                                                  line.line["key"].get<std::string>());
  }
  EXPECT_THAT(files, ::testing::Contains("zncore/zncore/vpack/resources/5.2.0/engines/av-1.def"));
  EXPECT_EQ(files.size(), 6u);

  const Outcome real = Import(archive, password());

  ASSERT_EQ(real.status, 0) << real.shown;
  const json reported = Summary(real);
  EXPECT_EQ(reported["dryRun"], false);
  EXPECT_EQ(reported["settings"]["secureConnection"], "done");
  // dryRun and secureConnection differ between the two summaries, so the comparison goes through
  // SummaryCounts rather than over the whole objects.
  EXPECT_EQ(SummaryCounts(predicted), SummaryCounts(reported));

  // What the stores hold is what the summary counts.
  const json root = {{"account_id", kRootAccount}};
  // KIOSK and QJ5 instances share the devices collection, while ZNCORE and ZNICAP instances share
  // service; hence the sums.
  EXPECT_EQ(Count("vantor_console", "devices", root),
            Of(reported, "KIOSK", "instances", "imported") + Of(reported, "QJ5", "instances", "imported"));
  EXPECT_EQ(Count("vantor_console", "service", root),
            Of(reported, "ZNCORE", "instances", "imported") + Of(reported, "ZNICAP", "instances", "imported"));
  std::int64_t groups = 0;
  for (const char* product : {"KIOSK", "QJ5", "ZNCORE", "ZNICAP"}) groups += Of(reported, product, "groups", "imported");
  EXPECT_EQ(Count("vantor_console", "groups", root), groups);
  // The two service databases are queried by accountId, where vantor_console is queried by
  // account_id; a filter on the wrong name would match nothing.
  EXPECT_EQ(Count("vantor_zncore", "instance", {{"accountId", kRootAccount}}),
            Of(reported, "ZNCORE", "instances", "imported"));
  EXPECT_EQ(Count("vantor_znicap", "group", {{"accountId", kRootAccount}}), Of(reported, "ZNICAP", "groups", "imported"));
  const Outcome report = Report();
  ASSERT_EQ(report.status, 0) << report.shown;
  // ZNCORE files are expected in the zncore bucket, and those of the other three products add up
  // in znvantor-vpack. The report gives bucket totals, so this holds only while the import is the
  // sole source of objects. The parentheses around the map keep the commas in its braces from
  // splitting the macro's arguments.
  EXPECT_EQ(ObjectsPerBucket(report.out),
            (std::map<std::string, std::int64_t>{
                {"zncore", Of(reported, "ZNCORE", "vpack", "files")},
                {"znvantor-vpack", Of(reported, "KIOSK", "vpack", "files") + Of(reported, "QJ5", "vpack", "files") +
                                       Of(reported, "ZNICAP", "vpack", "files")}}))
      << report.out;
}

TEST_F(SummaryRunTest, DryRunAfterARealRunPredictsTheSkipsAndRefusals) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path archive = WriteArchive();
  const Outcome first = Import(archive, password());
  ASSERT_EQ(first.status, 0) << first.shown;
  const json imported = Summary(first);

  // The dry run has to see the state after exactly one real import, so it stands between the first
  // and the second.
  const Outcome dry = Import(archive, password(), {"-dryRun"});
  // Refusals are not failures: the dry run still ends well.
  ASSERT_EQ(dry.status, 0) << dry.shown;
  const json predicted = Summary(dry);
  for (const char* kiosk : {"KIOSK", "QJ5"}) {
    SCOPED_TRACE(kiosk);
    // If the first run imported 3 instances, the prediction must be 3 skipped and 0 imported.
    // Groups go the same way but count as refused.
    EXPECT_EQ(Of(predicted, kiosk, "instances", "skipped"), Of(imported, kiosk, "instances", "imported"));
    EXPECT_EQ(Of(predicted, kiosk, "instances", "imported"), 0);
    EXPECT_EQ(Of(predicted, kiosk, "groups", "refused"), Of(imported, kiosk, "groups", "imported"));
    EXPECT_EQ(Of(predicted, kiosk, "groups", "imported"), 0);
  }
  for (const char* service : {"ZNCORE", "ZNICAP"}) {
    SCOPED_TRACE(service);
    // These two products are expected to import again on a repeat, with the same counts as the
    // first time, instead of skipping.
    EXPECT_EQ(Of(predicted, service, "instances", "imported"), Of(imported, service, "instances", "imported"));
    EXPECT_EQ(Of(predicted, service, "groups", "imported"), Of(imported, service, "groups", "imported"));
  }

  const Outcome second = Import(archive, password());
  ASSERT_EQ(second.status, 0) << second.shown;
  EXPECT_EQ(SummaryCounts(predicted), SummaryCounts(Summary(second)));
}

// An older target refuses print-kiosk's INI settings: the record fails, the
// summary counts it as failed, and the run goes on to its end and says so
// with status 3. The dry run before it predicts just that.
TEST_F(SummaryRunTest, FailingRecordsAreCountedAsFailedAndTheRunEndsWithFailures) {
  ASSERT_NO_FATAL_FAILURE(UseConsoleWithObjectStore({.version = "10.0.2507"}));
  ASSERT_NO_FATAL_FAILURE(Seed("10.0.2507"));
  const fs::path archive = WriteArchive();
  // The dry run goes first so that it judges the same fresh installation that the real run then
  // fills.
  const Outcome dry = Import(archive, password(), {"-dryRun"});
  const Outcome run = Import(archive, password());

  EXPECT_EQ(dry.status, 3) << dry.shown;
  EXPECT_EQ(SummaryCounts(Summary(dry)), SummaryCounts(Summary(run)));
  const auto dry_lines = ParseLogLines(dry.out);
  const LogLine* predicted = FindLogLine(dry_lines, "Failed to process JSON, error: failed to create instance policy: "
                                                    "failed to create policy configurations for instance: failed to "
                                                    "create policy configurations: failed to unmarshal data for path "
                                                    "kiosk/printer.ini: invalid JSON at byte 2");
  EXPECT_NE(predicted, nullptr) << dry.shown;

  ASSERT_EQ(run.status, 3) << run.shown;
  const auto lines = ParseLogLines(run.out);
  // back() on an empty vector is undefined, so the test stops here if no JSON line was logged.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().msg, "VX8 importer completed with failures") << run.shown;
  EXPECT_EQ(lines.back().level, "warn");
  EXPECT_EQ(lines.back().line["failedRecords"], 1);
  EXPECT_EQ(lines.back().line["failedFolders"], 0);
  // The failed record says where it is in the backup.
  const LogLine* failed = nullptr;
  for (const LogLine& line : lines) {
    // A prefix is enough here, as the rest of the message carries the cause. The pointer stays
    // valid because lines is not changed afterwards; with several matches the last would win, but
    // failedRecords is expected to be 1.
    if (line.msg.starts_with("Failed to process JSON")) failed = &line;
  }
  ASSERT_NE(failed, nullptr) << run.shown;
  EXPECT_EQ(failed->line["file"], "instance.json");
  EXPECT_EQ(failed->line["line"], 7);
  EXPECT_EQ(failed->line["productType"], "KIOSK");
  EXPECT_EQ(failed->line["deploymentId"], "dep-kiosk-0003");
  const json summary = Summary(run);
  EXPECT_EQ(Of(summary, "KIOSK", "instances", "failed"), 1);
  EXPECT_EQ(Of(summary, "KIOSK", "instances", "imported"), 2);
  EXPECT_EQ(summary["settings"]["mailForm"], "older");
  // The failed instance must leave no device behind: the stored devices equal the imported ones,
  // without the failed one.
  EXPECT_EQ(Count("vantor_console", "devices", {{"account_id", kRootAccount}}),
            Of(summary, "KIOSK", "instances", "imported") + Of(summary, "QJ5", "instances", "imported"));
}

}  // namespace
}  // namespace e2e
