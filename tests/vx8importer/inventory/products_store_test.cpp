// The products importer when the database goes away in the middle of the
// inventory: a record that failed for want of the server is followed by one
// check of the server, and the stream ends only when that check fails too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/mongodb/client.h"
#include "common/mongodb/client_pool.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/unreachable.h"
#include "inventory_folder.h"
#include "mongod_server.h"
#include "products_log_capture.h"
#include "record_importer.h"
#include "vx8importer/inventory/instance_workers.h"
#include "vx8importer/inventory/products_importer.h"

namespace vx8importer {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::CaptureLog;
using testing::LevelsAndMessages;

// Every instance record goes through `import`; the names of the records it
// was given are kept in order.
class FunctionImporter : public testing::RecordImporter {
 public:
  explicit FunctionImporter(std::function<Status(const InventoryRecord&)> import) : import_(std::move(import)) {}
  Result<RecordOutcome> ImportGroup(const InventoryRecord& record) override { return Handle("group ", record); }
  Result<RecordOutcome> ImportInstance(const InventoryRecord& record) override { return Handle("", record); }
  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override { return VpackOutcome{}; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  Result<RecordOutcome> Handle(const std::string& prefix, const InventoryRecord& record) {
    names_.push_back(prefix + record.value("name", ""));
    if (Status imported = import_(record); !imported) return Fail(imported.error());
    return RecordOutcome::kImported;
  }
  std::function<Status(const InventoryRecord&)> import_;
  std::vector<std::string> names_;
};

class ProductsStoreTest : public testing::InventoryFolderTest {
 protected:
  void WriteInventory(const std::string& file, const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) lines += R"({"productType":"ZNCORE","name":")" + name + "\"}\n";
    WriteFile("data/" + file, lines);
  }

  // An importer whose ZNCORE records go through `import`.
  ProductsImporter Importer(std::function<Status(const InventoryRecord&)> import, FunctionImporter*& product) {
    ProductsImporter importer = NewProductsImporter(root_);
    auto owned = std::make_unique<FunctionImporter>(std::move(import));
    product = owned.get();
    importer.RegisterImporter("ZNCORE", std::move(owned));
    return importer;
  }

  // The MongoDB stand-in and a client of it; the driver trusts the
  // stand-in's certificate until the test ends.
  void StartServer() {
    auto server = testsupport::MongodServer::Start();
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    setenv(mongodb::kTlsCaFileVariable, server_->ca_file().c_str(), 1);
    auto client = mongodb::NewClient(server_->host_port(), server_->user(), server_->password(), "admin", "majority");
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }
  void TearDown() override { unsetenv(mongodb::kTlsCaFileVariable); }

  // The import ended on a record that failed for want of the server, once a
  // check of the server had failed too; the password never shows.
  void ExpectEndedForWantOfTheServer(const Status& result, const std::vector<testing::LogLine>& log) const {
    ASSERT_FALSE(result);
    EXPECT_TRUE(errors::Is(result.error(), mongodb::ErrUnreachable)) << result.error().message();
    const std::vector<std::string> lines = LevelsAndMessages(log);
    EXPECT_THAT(lines, Contains(StartsWith("error Store does not answer, ending the import, error: ping mongo: ")))
        << testing::AllText(log);
    EXPECT_THAT(lines, Not(Contains("info Importing instances completed")));
    EXPECT_THAT(testing::AllText(log), Not(HasSubstr(server_->password())));
  }

  std::unique_ptr<testsupport::MongodServer> server_;
  std::optional<mongodb::Client> client_;
};

// Whether the stream goes on after a failed record depends on what the
// failure was and on what the store check says.
TEST_F(ProductsStoreTest, EndsTheStreamOnlyWhenAnUnreachableStoreDoesNotAnswerItsCheck) {
  const errors::Error refused("write refused: duplicate key");
  const errors::Error unreachable = errors::Error::WithCause("No suitable servers found", mongodb::ErrUnreachable);
  struct Case {
    const char* name;
    errors::Error failure;
    std::optional<bool> store_answers;  // nullopt: no check given
    std::vector<std::string> handled;
    int checks;
    bool ends;
  };
  const std::vector<std::string> all = {"ok1", "bad2", "bad3", "ok4", "group g1"};
  const Case cases[] = {
      {"a refused record is the store answering", refused, false, all, 0, false},
      {"the store answers its check", unreachable, true, all, 2, false},
      {"the store does not answer", unreachable, false, {"ok1", "bad2"}, 1, true},
      {"no check given", unreachable, std::nullopt, all, 0, false},
  };
  WriteInventory("instance.json", {"ok1", "bad2", "bad3", "ok4"});
  WriteInventory("group.json", {"g1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FunctionImporter* product = nullptr;
    ProductsImporter importer = Importer(
        [&](const InventoryRecord& record) -> Status {
          if (record.value("name", "").starts_with("bad")) return Fail(c.failure);
          return {};
        },
        product);
    int checks = 0;
    if (c.store_answers) {
      importer.SetStoreCheck([&]() -> Status {
        ++checks;
        if (*c.store_answers) return {};
        return Fail("ping mongo: connection refused");
      });
    }

    Status result;
    auto log = CaptureLog([&] { result = importer.Import(); });

    EXPECT_THAT(product->names(), ElementsAreArray(c.handled));
    EXPECT_EQ(checks, c.checks);
    if (!c.ends) {
      EXPECT_TRUE(result) << result.error().message();
      EXPECT_THAT(LevelsAndMessages(log), Not(Contains(HasSubstr("Store does not answer"))));
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "import instances: import instances: No suitable servers found");
    EXPECT_TRUE(errors::Is(result.error(), mongodb::ErrUnreachable));
    EXPECT_THAT(LevelsAndMessages(log),
                Contains("error Store does not answer, ending the import, error: ping mongo: connection refused"));
    EXPECT_THAT(LevelsAndMessages(log), Not(Contains(StartsWith("info Start importing groups"))));
  }
}

// The real thing: records written to the MongoDB stand-in, which is stopped
// after the third. A duplicate before it is refused and passed over; the
// first record after it fails, the server check fails, and the rest of the
// inventory is never attempted.
TEST_F(ProductsStoreTest, ADatabaseStoppedMidStreamEndsTheImport) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  mongodb::CollectionHandle collection = client_->Collection("vantor_zncore", "instance");

  WriteInventory("instance.json", {"a", "a", "b", "c", "d", "e", "f"});
  WriteInventory("group.json", {"g"});
  FunctionImporter* product = nullptr;
  ProductsImporter importer = Importer(
      [&](const InventoryRecord& record) -> Status {
        const std::string name = record.value("name", "");
        mongodb::BsonHandle document(BCON_NEW("_id", BCON_UTF8(name.c_str())));
        Status inserted = mongodb::InsertOne(collection.get(), *document);
        if (name == "c") server_->Stop();
        return inserted;
      },
      product);
  int checks = 0;
  importer.SetStoreCheck([&] {
    ++checks;
    return mongodb::CheckServer(*client_);
  });

  Status result;
  auto log = CaptureLog([&] { result = importer.Import(); });

  EXPECT_THAT(product->names(), ElementsAreArray({"a", "a", "b", "c", "d"}));
  EXPECT_EQ(checks, 1);
  ASSERT_NO_FATAL_FAILURE(ExpectEndedForWantOfTheServer(result, log));
  EXPECT_THAT(result.error().message(), StartsWith("import instances: import instances: "));
}

// The same on four workers, each inserting over a connection of its own from
// a pool: the first records are stored side by side, the server is stopped,
// one failed record leads to one check, and the import ends without handing
// over the rest of the file.
TEST_F(ProductsStoreTest, ADatabaseStoppedMidStreamEndsTheImportOnWorkers) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  auto pool = mongodb::ClientPool::Like(*client_, 4);
  ASSERT_TRUE(pool) << pool.error().message();

  constexpr int kRecords = 400;
  constexpr int kStopAfter = 40;
  std::string lines;
  for (int i = 0; i < kRecords; ++i) {
    lines += R"({"productType":"ZNCORE","deploymentId":"d-)" + std::to_string(i % 16) + R"(","name":"r)" +
             std::to_string(i) + "\"}\n";
  }
  WriteFile("data/instance.json", lines);
  std::atomic<int> stored{0};
  std::atomic<int> attempted{0};
  // One worker's importer: inserts over the worker's own client and stops
  // the server once kStopAfter records are stored.
  struct PooledClient {
    mongodb::Client client;
  };
  ProductsImporter importer = NewProductsImporter(root_);
  auto threads = workers::KeyedWorkers::Start(4, InstanceWorkers::kQueueDepth);
  ASSERT_TRUE(threads) << threads.error().message();
  importer.SetInstanceWorkers(std::move(*threads), [&]() -> WorkerImporters {
    auto own = std::make_shared<PooledClient>(PooledClient{pool->Take()});
    auto collection = std::make_shared<mongodb::CollectionHandle>(own->client.Collection("vantor_zncore", "instance"));
    WorkerImporters made{own, {}};
    made.importers["ZNCORE"] = std::make_unique<FunctionImporter>([&, collection](const InventoryRecord& record) {
      ++attempted;
      const std::string name = record.value("name", "");
      mongodb::BsonHandle document(BCON_NEW("_id", BCON_UTF8(name.c_str())));
      Status inserted = mongodb::InsertOne(collection->get(), *document);
      if (inserted && ++stored == kStopAfter) server_->Stop();
      return inserted;
    });
    return made;
  });
  std::atomic<int> checks{0};
  importer.SetStoreCheck([&] {
    ++checks;
    return mongodb::CheckServer(*client_);
  });

  Status result;
  auto log = CaptureLog([&] { result = importer.Import(); });

  ASSERT_NO_FATAL_FAILURE(ExpectEndedForWantOfTheServer(result, log));
  EXPECT_EQ(checks.load(), 1);
  EXPECT_GE(stored.load(), kStopAfter);
  EXPECT_LT(attempted.load(), kRecords / 2) << "the rest of the file was handed over";
}

}  // namespace
}  // namespace vx8importer
