#include "vx8importer/verify/inventory_verification.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/mongodb/client_pool.h"
#include "commons/workers/keyed_workers.h"
#include "logger/logger.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/inventory/record_read_ahead.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/verify/document_links.h"

namespace vx8importer {
namespace {

// Records queued per worker beyond the one it compares.
constexpr std::size_t kQueueDepth = 4;

std::int64_t UnixMilli(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// A record as the reading thread prepared it, with its importer, which
// prepares it a second time where it is compared (preparing takes about as
// long as comparing, and the reading thread is one): a second preparation
// tells the values the tool makes up from those the backup holds, since
// only the former differ between the two.
struct ReadAhead final : PreparedRecord {
  const ProductImporter* importer = nullptr;
  std::string product_type;
  std::shared_ptr<PreparedRecord> first;

  std::vector<PreparedDocument> Documents() const override { return first->Documents(); }
};

bool WritesAnything(const std::vector<PreparedDocument>& documents) {
  for (const PreparedDocument& document : documents) {
    if (document.write != DocumentWrite::kLookup) return true;
  }
  return false;
}

// One record's documents against the store of `mongo`, counted in `products`.
void VerifyRecord(const ReadAhead& read, const InventoryRecord& record, std::uint64_t line, RecordKind kind,
                  const mongodb::Client& mongo, std::chrono::system_clock::time_point started,
                  ProductVerifications& products) {
  const std::vector<PreparedDocument> first = read.first->Documents();
  ProductVerification& product = products[read.product_type];
  // A record that lists no write fails its import before any.
  if (!WritesAnything(first)) {
    ++product.unimportable;
    return;
  }
  const std::shared_ptr<PreparedRecord> again = read.importer->Prepare(kind, record);
  const RunWindow window{UnixMilli(started), UnixMilli(std::chrono::system_clock::now())};
  const std::vector<PreparedDocument> second = again->Documents();
  Verification found;
  if (Status compared = CompareRecordDocuments(mongo, first, second, window, found); !compared) {
    ++product.failed;
    logger::Error("Failed to verify record",
                  {logger::Int("line", static_cast<std::int64_t>(line)), logger::Err(compared.error())});
  }
  found.AtLine(line);
  (kind == RecordKind::kInstance ? product.instances : product.groups) += found;
}

}  // namespace

Status VerifyInventoryFile(const std::string& path, RecordKind kind, const ProductImporters& importers,
                           const mongodb::Client& mongo, std::chrono::system_clock::time_point started,
                           ProductVerifications& products, std::size_t workers) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  auto prepare = [&](const InventoryRecord& record) -> std::shared_ptr<PreparedRecord> {
    ProductImporter* importer = ImporterOf(importers, record);
    if (importer == nullptr) return nullptr;
    auto read = std::make_shared<ReadAhead>();
    read->importer = importer;
    read->product_type = record.value("productType", "");
    read->first = importer->Prepare(kind, record);
    return read;
  };
  auto reader = RecordReadAhead::Open(path, ProductsImporter::kInventoryLineLimit, prepare);
  if (!reader) return Fail(reader.error());

  // On workers, each compares on a client of its own and counts apart; the
  // counts are added up at the end.
  // The same ceiling as the import's workers, for the same reasons.
  workers = InstanceWorkerCrew::WorkerCount(workers);
  std::optional<mongodb::ClientPool> pool;
  std::vector<mongodb::Client> clients;
  std::vector<ProductVerifications> counted(workers > 1 ? workers : 0);
  std::unique_ptr<workers::KeyedWorkers> spread;
  if (workers > 1) {
    auto made = mongodb::ClientPool::Like(mongo, workers);
    if (!made) return FailWrap("verification workers", made.error());
    pool.emplace(std::move(*made));
    for (std::size_t i = 0; i < workers; ++i) {
      auto client = pool->TakeConnected();
      if (!client) return FailWrap("verification workers", client.error());
      clients.push_back(std::move(*client));
    }
    auto crew = workers::KeyedWorkers::Start(workers, kQueueDepth);
    if (!crew) return FailWrap("verification workers", crew.error());
    spread = std::move(*crew);
  }
  Status read_all;
  for (;;) {
    Result<std::optional<RecordReadAhead::Line>> next = (*reader)->Next();
    if (!next) {
      read_all = Fail(next.error());
      break;
    }
    if (!next->has_value()) break;
    if (!**next || (**next)->prepared == nullptr) continue;
    RecordReadAhead::ReadRecord& record = ***next;
    // Every record this reader prepares is read ahead so (above).
    auto read = std::static_pointer_cast<ReadAhead>(std::move(record.prepared));
    if (!spread) {
      VerifyRecord(*read, record.record, record.line, kind, mongo, started, products);
      continue;
    }
    // Records are independent, as nothing is written: they hold no keys,
    // and the least busy worker takes each.
    auto taken = std::make_shared<InventoryRecord>(std::move(record.record));
    spread->Submit({}, [&, read, taken, line = record.line](std::size_t worker) {
      VerifyRecord(*read, *taken, line, kind, clients[worker], started, counted[worker]);
    });
  }
  if (spread) {
    Status finished = spread->Finish();
    if (!finished && read_all) read_all = FailWrap("verification workers", finished.error());
  }
  for (const ProductVerifications& share : counted) {
    for (const auto& [type, product] : share) products[type] += product;
  }
  return read_all;
}

}  // namespace vx8importer
