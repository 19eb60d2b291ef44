// The importers of the instance workers: each worker's set is built from the
// table for the target's generation, on a client of its own from the pool,
// with the run's other dependencies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/mongodb/client.h"
#include "mongod_server.h"
#include "stand_in_importer_table.h"
#include "vx8importer/run/product_importer_registry.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;
using testing::g_built;
using testing::kRootAccount;
using testing::kStandInTable;

TEST(PooledProductImportersTest, EachWorkerGetsTheGenerationsImportersOnAClientOfItsOwn) {
  auto server = testsupport::MongodServer::Start();
  ASSERT_TRUE(server) << server.error().message();
  // The variable is set only while the run's client is made and cleared before the pool exists, so
  // the workers' clients cannot take the CA file from it.
  setenv(mongodb::kTlsCaFileVariable, (*server)->ca_file().c_str(), 1);
  auto run_client = mongodb::NewClient((*server)->host_port(), (*server)->user(), (*server)->password(), "admin",
                                       "majority");
  unsetenv(mongodb::kTlsCaFileVariable);
  ASSERT_TRUE(run_client) << run_client.error().message();
  auto s3 = testing::UnreachedS3Client();
  ASSERT_TRUE(s3.has_value()) << s3.error().message();

  auto make = PooledProductImporters(3, kStandInTable, TargetGeneration::kFrom2508,
                                     {kRootAccount, *run_client, *s3, Pass::kPreview});
  ASSERT_TRUE(make) << make.error().message();
  // Cleared after the pool is made, so the list holds only what the three calls below build.
  g_built.clear();
  // Keeping every worker's set until the end matters: a client freed early could have its address
  // reused, and the count of distinct clients would then mean nothing.
  std::vector<WorkerImporters> workers;
  for (int i = 0; i < 3; ++i) workers.push_back((*make)());

  // Three workers times the two importers of this generation. Worker i's pair stands at 2i and 2i
  // + 1, so worker 2 has entries 4 and 5.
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
    const mongodb::Client* client = g_built[2 * i].client;
    ASSERT_NE(client->get(), nullptr);
    // A worker's driver client is not the run's own, yet it has the majority write concern that
    // the run's client was asked for.
    EXPECT_NE(client->get(), run_client->get());
    EXPECT_TRUE(mongoc_write_concern_get_wmajority(mongoc_client_get_write_concern(client->get())));
    clients.insert(client->get());
  }
  // A set drops duplicates, so three entries mean that no two workers share a driver client.
  EXPECT_EQ(clients.size(), 3u);
}

}  // namespace
}  // namespace vx8importer
