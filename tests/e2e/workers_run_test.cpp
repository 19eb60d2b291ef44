// The inventory on workers against the local platform: the sample backup
// imported with one worker and with eight into two fresh installations leaves
// the same documents, the dry runs and the runs report the same counts, and
// no line of the database driver shows; worker counts the host cannot give
// end the run with a status and the summary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "import_run_fixture.h"
#include "seeded_accounts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kNewerTarget = "10.1.2508";
const std::vector<std::string> kTargetDatabases = {"qel", "vantor_console", "pmp_device", "vantor_zncore",
                                                   "vantor_znicap"};

// One installation's story under `workers`: seeded afresh, a dry run, then
// the import.
struct WorkersRun {
  std::map<std::string, std::int64_t> predicted;  // the summaries' counts
  std::map<std::string, std::int64_t> reported;
  StoreDocuments documents;
};

class WorkersRunTest : public ImportRunFixture {
 protected:
  WorkersRun RunWith(const fs::path& archive, int workers) {
    SCOPED_TRACE("numOfWorkers " + std::to_string(workers));
    WorkersRun run;
    Seed(kNewerTarget);
    const std::vector<std::string> options = {"-numOfWorkers", std::to_string(workers)};
    // Whatever the importer stamps with the time falls between these.
    const auto started = std::chrono::system_clock::now() - 1s;
    std::vector<std::string> dry_options = options;
    dry_options.push_back("-dryRun");
    const Outcome dry = Import(archive, password(), dry_options);
    EXPECT_EQ(dry.status, 0) << dry.shown;
    ExpectNoDriverLine(dry);
    run.predicted = SummaryCounts(Summary(dry));
    const Outcome real = Import(archive, password(), options);
    EXPECT_EQ(real.status, 0) << real.shown;
    ExpectNoDriverLine(real);
    run.reported = SummaryCounts(Summary(real));
    run.documents = Documents(kTargetDatabases, {started, std::chrono::system_clock::now() + 1s});
    return run;
  }

  // The driver's own warnings and errors reach the log as these lines; an
  // operator should never meet one on a healthy platform.
  static void ExpectNoDriverLine(const Outcome& run) {
    for (const LogLine& line : ParseLogLines(run.out)) {
      EXPECT_FALSE(line.msg.starts_with("MongoDB driver")) << line.line.dump();
    }
  }
};

TEST_F(WorkersRunTest, OneAndEightWorkersLeaveTheSameDocuments) {
  const fs::path archive = WriteArchive();
  const WorkersRun one = RunWith(archive, 1);
  const WorkersRun eight = RunWith(archive, 8);

  ASSERT_FALSE(one.reported.empty());
  EXPECT_EQ(one.predicted, one.reported);
  EXPECT_EQ(eight.predicted, one.predicted);
  EXPECT_EQ(eight.reported, one.reported);
  EXPECT_GT(one.documents.at("vantor_console.devices").size(), 0u);
  EXPECT_GT(one.documents.at("vantor_zncore.instance").size(), 0u);
  // The seed's and the backup's identifiers stand as they are, so that a
  // record filed under another account or group shows in the comparison.
  for (const json& instance : one.documents.at("vantor_zncore.instance")) {
    EXPECT_EQ(instance["accountId"], kRootAccount) << instance["name"];
  }
  const auto collections = [](const StoreDocuments& documents) {
    std::vector<std::string> names;
    for (const auto& collection : documents) names.push_back(collection.first);
    return names;
  };
  ASSERT_EQ(collections(eight.documents), collections(one.documents));
  for (const auto& [collection, documents] : one.documents) {
    EXPECT_EQ(json(eight.documents.at(collection)).dump(1), json(documents).dump(1)) << collection;
  }
}

// The sample's first line of `product_type` in instance.json.
json SampleLine(const std::string& product_type) {
  std::ifstream in(std::string(VX8_SOURCE_DIR) + "/samples/backup/jzt/data/instance.json");
  for (std::string line; std::getline(in, line);) {
    json record = json::parse(line);
    if (record.value("productType", "") == product_type) return record;
  }
  ADD_FAILURE() << "no " << product_type << " line in the sample";
  return json::object();
}

// 300 Core and ICAP instances in pairs that share an `id` (and with it their
// platform service) under two deployments, the ICAP line later; then 20
// deployments of a Core and an ICAP instance each, every one of an `id` of
// its own.
std::string SharedDocumentsInventory() {
  const json core = SampleLine("ZNCORE");
  const json icap = SampleLine("ZNICAP");
  std::string lines;
  for (int i = 0; i < 300; ++i) {
    const std::string id = fmt::format("65b0c0ffee{:014x}", i);
    for (const auto& [line, kind] : {std::pair{core, "core"}, std::pair{icap, "icap"}}) {
      json record = line;
      record["id"] = id;
      record["name"] = fmt::format("{}-pair-{}", kind, i);
      record["deploymentId"] = fmt::format("{}-deployment-{}", kind, i);
      lines += record.dump() + "\n";
    }
  }
  for (int i = 0; i < 40; ++i) {
    json record = i % 2 == 0 ? core : icap;
    record["id"] = fmt::format("65b0d0ffee{:014x}", i);
    record["name"] = fmt::format("deployment-pair-{}", i);
    record["deploymentId"] = fmt::format("both-products-{}", i / 2);
    lines += record.dump() + "\n";
  }
  return lines;
}

// The records that reach one stored document meet it in file order on any
// number of workers: eight leave exactly what one leaves, and every shared
// platform service ends as the later line of its pair made it.
TEST_F(WorkersRunTest, RecordsThatShareADocumentLeaveWhatOneWorkerLeaves) {
  const fs::path archive = WriteArchiveWithInstances(SharedDocumentsInventory());
  const WorkersRun one = RunWith(archive, 1);
  const WorkersRun eight = RunWith(archive, 8);

  ASSERT_EQ(one.reported.at("ZNCORE instances imported"), 320);
  ASSERT_EQ(one.reported.at("ZNICAP instances imported"), 320);
  EXPECT_EQ(eight.reported, one.reported);
  std::int64_t pair_services = 0;
  for (const json& service : one.documents.at("vantor_console.service")) {
    if (!service.value("serviceID", "").starts_with("65b0c0ffee")) continue;
    ++pair_services;
    EXPECT_EQ(service["productType"], "ZNICAP") << service.dump();
  }
  EXPECT_EQ(pair_services, 300);
  for (const auto& [collection, documents] : one.documents) {
    EXPECT_EQ(json(eight.documents.at(collection)).dump(1), json(documents).dump(1)) << collection;
  }
}

TEST_F(WorkersRunTest, WorkerCountsOfAnySizeEndWithAStatusAndTheSummary) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path archive = WriteArchive();
  struct Case {
    std::string workers;
    bool lowered;  // with the warning that names both numbers
  };
  // 30 workers for 9 records leave most workers without a record, which once
  // made the driver warn at the end that it could not end its sessions.
  const Case cases[] = {{"0", false}, {"1", false}, {"30", false}, {"100000", true}, {"18446744073709551615", true}};
  // A dry run, and a verification before any run (which finds everything
  // missing): each lowers the count once for the whole run.
  struct Mode {
    const char* option;
    const char* summary;
    int status;
  };
  const Mode modes[] = {{"-dryRun", "Import summary", 0}, {"-verify", "Verify summary", 3}};
  for (const Mode& mode : modes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.option) + " numOfWorkers " + c.workers);
      const Outcome run = Import(archive, password(), {mode.option, "-numOfWorkers", c.workers});
      EXPECT_EQ(run.status, mode.status) << run.shown;
      const auto lines = ParseLogLines(run.out);
      EXPECT_NE(FindLogLine(lines, mode.summary), nullptr) << run.shown;
      const auto lowered = std::count_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.msg == "Number of workers lowered to what the run can use";
      });
      ASSERT_EQ(lowered, c.lowered ? 1 : 0) << run.shown;
      if (c.lowered) {
        const LogLine* warning = FindLogLine(lines, "Number of workers lowered to what the run can use");
        EXPECT_EQ(warning->line["numOfWorkers"].dump(), c.workers);
        EXPECT_EQ(warning->line["workers"], 256);
      }
      ExpectNoDriverLine(run);
      ExpectNoWorkFolderLeft();
    }
  }
}

TEST_F(WorkersRunTest, WorkersTheHostCannotStartEndTheRunBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path archive = WriteArchive();
  const Outcome before = Report();
  ASSERT_EQ(before.status, 0) << before.shown;

  // 1.5 GB of address space holds the run but not the stacks of 256 threads.
  const Outcome run = Import(archive, password(), {"-numOfWorkers", "256"}, {"prlimit", "--as=1500000000", "--"});

  EXPECT_EQ(run.status, 1) << run.shown;
  const auto lines = ParseLogLines(run.out);
  const LogLine* failed = FindLogLine(lines, "Failed to start importer");
  ASSERT_NE(failed, nullptr) << run.shown;
  EXPECT_THAT(failed->line["error"].get<std::string>(),
              ::testing::MatchesRegex("start instance workers: start worker thread [0-9]+ of 256: .+"));
  EXPECT_TRUE(failed->line.value("hint", "").starts_with("the system refused the run a thread")) << failed->line.dump();
  EXPECT_NE(FindLogLine(lines, "Import summary"), nullptr) << run.shown;
  EXPECT_EQ(FindLogLine(lines, "Importing RegCode"), nullptr) << run.shown;
  ExpectNoWorkFolderLeft();
  const Outcome after = Report();
  EXPECT_EQ(after.out, before.out) << "the stores and buckets as the report shows them";
}

}  // namespace
}  // namespace e2e
