// The instance workers' crew: as many workers as asked for within the
// ceiling, each with a thread and a connected client of its own from one
// pool, and the importers of the target's generation on each worker's client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/mongodb/client.h"
#include "mongod_server.h"
#include "products_log_capture.h"
#include "scratch_dir.h"
#include "stand_in_importer_table.h"
#include "vx8importer/inventory/records_in_flight.h"
#include "vx8importer/run/instance_worker_crew.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::g_built;
using testing::kRootAccount;
using testing::kStandInTable;

class InstanceWorkerCrewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = testsupport::MongodServer::Start();
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    setenv(mongodb::kTlsCaFileVariable, server_->ca_file().c_str(), 1);
    auto client = mongodb::NewClient(server_->host_port(), server_->user(), server_->password(), "admin",
                                     "majority");
    unsetenv(mongodb::kTlsCaFileVariable);
    ASSERT_TRUE(client) << client.error().message();
    run_client_.emplace(std::move(*client));
  }

  std::unique_ptr<testsupport::MongodServer> server_;
  std::optional<mongodb::Client> run_client_;
};

TEST_F(InstanceWorkerCrewTest, EachWorkerGetsTheGenerationsImportersOnAClientOfItsOwn) {
  auto s3 = testing::UnreachedS3Client();
  ASSERT_TRUE(s3.has_value()) << s3.error().message();
  auto crew = InstanceWorkerCrew::Start(3, *run_client_);
  ASSERT_TRUE(crew) << crew.error().message();

  auto dir = testsupport::ScratchDir::Create("crew-journal");
  ASSERT_TRUE(dir) << dir.error().message();
  auto journal = RecordsInFlight::Open((*dir)->File("vx8importer.journal"));
  ASSERT_TRUE(journal) << journal.error().message();
  auto make = crew->Importers(kStandInTable, TargetGeneration::kFrom2508,
                              {kRootAccount, *run_client_, *s3, Pass::kPreview, journal->get()});
  g_built.clear();
  std::vector<WorkerImporters> workers;
  for (int i = 0; i < 3; ++i) {
    Result<WorkerImporters> made = make();
    ASSERT_TRUE(made) << made.error().message();
    workers.push_back(std::move(*made));
  }
  // A fourth worker has no client of its own: it is refused, never given another's.
  Result<WorkerImporters> beyond = make();
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), "no connection for worker 4 of 3");

  ASSERT_EQ(crew->TakeThreads()->size(), 3u);
  ASSERT_EQ(g_built.size(), 6u);
  std::set<const mongoc_client_t*> clients;  // the driver's own, one per worker
  for (std::size_t i = 0; i < workers.size(); ++i) {
    SCOPED_TRACE("worker " + std::to_string(i));
    std::vector<std::string> types;
    for (const auto& [type, importer] : workers[i].importers) types.push_back(type);
    EXPECT_THAT(types, ElementsAre("KIOSK", "ZNCORE"));
    EXPECT_EQ(g_built[2 * i].line, "kiosk-second-generation 65a1b2c3d4e5f60718293a4b preview");
    EXPECT_EQ(g_built[2 * i + 1].line, "core 65a1b2c3d4e5f60718293a4b preview");
    EXPECT_EQ(g_built[2 * i].client, g_built[2 * i + 1].client) << "one client for a worker's whole set";
    EXPECT_EQ(g_built[2 * i].records_in_flight, journal->get()) << "the run's journal of the records in flight";
    const mongodb::Client* client = g_built[2 * i].client;
    ASSERT_NE(client->get(), nullptr);
    EXPECT_NE(client->get(), run_client_->get());
    EXPECT_TRUE(mongoc_write_concern_get_wmajority(mongoc_client_get_write_concern(client->get())));
    clients.insert(client->get());
  }
  EXPECT_EQ(clients.size(), 3u);
}

TEST_F(InstanceWorkerCrewTest, WorkerCountsAreKeptWithinTheCeilingWithAWarning) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t requested;
    std::size_t threads;  // 0: no crew, every record on the run's thread
    bool warned;
  };
  const Case cases[] = {
      {0, 0, false}, {1, 0, false}, {2, 2, false}, {256, 256, false}, {257, 256, true}, {kLargest, 256, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("numOfWorkers " + std::to_string(c.requested));
    std::optional<Result<InstanceWorkerCrew>> crew;
    const auto log = testing::CaptureLog([&] { crew.emplace(InstanceWorkerCrew::Start(c.requested, *run_client_)); });
    ASSERT_TRUE(*crew) << (*crew).error().message();
    EXPECT_EQ((*crew)->empty(), c.threads == 0);
    if (c.threads > 0) {
      EXPECT_EQ((*crew)->TakeThreads()->size(), c.threads);
    }
    if (!c.warned) {
      EXPECT_THAT(log, IsEmpty()) << testing::AllText(log);
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << testing::AllText(log);
    EXPECT_EQ(log[0].level, "warn");
    EXPECT_EQ(log[0].msg, "Number of workers lowered to what the run can use");
    EXPECT_EQ(log[0].entry.value("numOfWorkers", std::uint64_t{0}), c.requested);
    EXPECT_EQ(log[0].entry.value("workers", std::uint64_t{0}), 256u);
  }
}

TEST_F(InstanceWorkerCrewTest, AConnectionThatCannotBeMadeFailsTheStart) {
  server_->Stop();
  auto crew = InstanceWorkerCrew::Start(4, *run_client_);
  ASSERT_FALSE(crew);
  EXPECT_THAT(crew.error().message(), MatchesRegex("connect worker 1 of 4: ping mongo: .+"));
  EXPECT_THAT(crew.error().message(), Not(HasSubstr(server_->password())));
}

}  // namespace
}  // namespace vx8importer
