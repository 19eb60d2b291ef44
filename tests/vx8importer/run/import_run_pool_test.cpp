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
#include "vx8importer/run/product_importer_registry.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;

class NoImporter : public ProductImporter {
 public:
  Result<RecordOutcome> ImportGroup(const InventoryRecord&) override { return RecordOutcome::kImported; }
  Result<RecordOutcome> ImportInstance(const InventoryRecord&) override { return RecordOutcome::kImported; }
  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override { return VpackOutcome{}; }
};

// What each importer was built with.
struct Built {
  std::string line;
  const mongodb::Client* client;
};
std::vector<Built> g_built;

template <const char* kName>
std::unique_ptr<ProductImporter> Make(const ProductImporterDependencies& dependencies) {
  g_built.push_back({std::string(kName) + " " + dependencies.root_account_id +
                         (dependencies.pass == Pass::kPreview ? " preview" : " import"),
                     &dependencies.mongo});
  return std::make_unique<NoImporter>();
}

constexpr char kKioskFirst[] = "kiosk-first-generation";
constexpr char kKioskSecond[] = "kiosk-second-generation";
constexpr char kCore[] = "core";

TEST(PooledProductImportersTest, EachWorkerGetsTheGenerationsImportersOnAClientOfItsOwn) {
  auto server = testsupport::MongodServer::Start();
  ASSERT_TRUE(server) << server.error().message();
  setenv(mongodb::kTlsCaFileVariable, (*server)->ca_file().c_str(), 1);
  auto run_client = mongodb::NewClient((*server)->host_port(), (*server)->user(), (*server)->password(), "admin",
                                       "majority");
  unsetenv(mongodb::kTlsCaFileVariable);
  ASSERT_TRUE(run_client) << run_client.error().message();
  auto s3 = awss3::NewAWSS3Client("http://127.0.0.1:9/vantor/files", "id", "not-a-real-secret", "us-east-1");
  ASSERT_TRUE(s3.has_value()) << s3.error().message();
  using Targets = ProductImporterRegistration::Targets;
  const std::vector<ProductImporterRegistration> table = {
      {"KIOSK", Targets::kBefore2508Only, &Make<kKioskFirst>},
      {"KIOSK", Targets::kFrom2508Only, &Make<kKioskSecond>},
      {"ZNCORE", Targets::kAll, &Make<kCore>},
  };
  const std::string root_account = "65a1b2c3d4e5f60718293a4b";

  auto make = PooledProductImporters(3, table, TargetGeneration::kFrom2508,
                                     {root_account, *run_client, *s3, Pass::kPreview});
  ASSERT_TRUE(make) << make.error().message();
  g_built.clear();
  std::vector<WorkerImporters> workers;
  for (int i = 0; i < 3; ++i) workers.push_back((*make)());

  std::set<const mongoc_client_t*> clients;  // the driver's own, one per worker
  for (std::size_t i = 0; i < workers.size(); ++i) {
    SCOPED_TRACE("worker " + std::to_string(i));
    std::vector<std::string> types;
    for (const auto& [type, importer] : workers[i].importers) types.push_back(type);
    EXPECT_THAT(types, ElementsAre("KIOSK", "ZNCORE"));
    ASSERT_EQ(g_built.size(), 6u);
    EXPECT_EQ(g_built[2 * i].line, "kiosk-second-generation 65a1b2c3d4e5f60718293a4b preview");
    EXPECT_EQ(g_built[2 * i + 1].line, "core 65a1b2c3d4e5f60718293a4b preview");
    EXPECT_EQ(g_built[2 * i].client, g_built[2 * i + 1].client) << "one client for a worker's whole set";
    const mongodb::Client* client = g_built[2 * i].client;
    ASSERT_NE(client->get(), nullptr);
    EXPECT_NE(client->get(), run_client->get());
    EXPECT_TRUE(mongoc_write_concern_get_wmajority(mongoc_client_get_write_concern(client->get())));
    clients.insert(client->get());
  }
  EXPECT_EQ(clients.size(), 3u);
}

}  // namespace
}  // namespace vx8importer
