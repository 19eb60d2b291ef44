// The inventory on workers against the local platform: the sample backup
// imported with one worker and with eight into two fresh installations leaves
// the same documents, and the dry runs and the runs report the same counts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <ranges>
#include <string>
#include <vector>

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
    run.predicted = SummaryCounts(Summary(dry));
    const Outcome real = Import(archive, password(), options);
    EXPECT_EQ(real.status, 0) << real.shown;
    run.reported = SummaryCounts(Summary(real));
    run.documents = Documents(kTargetDatabases, {started, std::chrono::system_clock::now() + 1s});
    return run;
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
    const auto names = std::views::keys(documents);
    return std::vector<std::string>(names.begin(), names.end());
  };
  ASSERT_EQ(collections(eight.documents), collections(one.documents));
  for (const auto& [collection, documents] : one.documents) {
    EXPECT_EQ(json(eight.documents.at(collection)).dump(1), json(documents).dump(1)) << collection;
  }
}

}  // namespace
}  // namespace e2e
