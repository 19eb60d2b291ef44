#include "vx8importer/verify/inventory_verification.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commons/workers/keyed_workers.h"
#include "logger/logger.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/inventory/record_read_ahead.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/verify/document_links.h"

namespace vx8importer {
namespace {

std::int64_t UnixMilli(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

bool WritesAnything(const std::vector<PreparedDocument>& documents) {
  for (const PreparedDocument& document : documents) {
    if (document.write != DocumentWrite::kLookup) return true;
  }
  return false;
}

// A record as the reading thread made it ready for its comparison: prepared
// twice (only the values the tool makes up differ between the two) and its
// documents planned (document_links.h), so the thread that compares only
// reads the store and compares. The reading thread has the time for it: it
// waits on nothing, where the comparing thread waits on each find.
struct ReadAhead final : PreparedRecord {
  std::string product_type;
  std::shared_ptr<PreparedRecord> first;
  std::shared_ptr<PreparedRecord> second;  // none for a record that writes nothing
  std::shared_ptr<PlannedRecord> planned;

  // Both preparations, so the byte budget of what is read ahead counts both.
  std::vector<PreparedDocument> Documents() const override {
    std::vector<PreparedDocument> documents = first->Documents();
    if (second) {
      std::vector<PreparedDocument> again = second->Documents();
      documents.insert(documents.end(), again.begin(), again.end());
    }
    return documents;
  }
};

std::shared_ptr<ReadAhead> ReadAndPlan(const ProductImporter& importer, RecordKind kind,
                                       const InventoryRecord& record, std::int64_t started_ms) {
  auto read = std::make_shared<ReadAhead>();
  read->product_type = record.value("productType", "");
  read->first = importer.Prepare(kind, record);
  std::vector<PreparedDocument> first = read->first->Documents();
  // A record that lists no write fails its import before any.
  if (!WritesAnything(first)) return read;
  read->second = importer.Prepare(kind, record);
  const RunWindow window{started_ms, UnixMilli(std::chrono::system_clock::now())};
  read->planned = PlanRecordDocuments(std::move(first), read->second->Documents(), window);
  return read;
}

// One record's documents against the store of `mongo`, counted in `products`.
void VerifyRecord(const ReadAhead& read, std::uint64_t line, RecordKind kind, const mongodb::Client& mongo,
                  ProductVerifications& products) {
  ProductVerification& product = products[read.product_type];
  if (!read.planned) {
    ++product.unimportable;
    return;
  }
  Verification found;
  if (Status compared = CompareRecordDocuments(mongo, *read.planned, found); !compared) {
    ++product.failed;
    logger::Error("Failed to verify record",
                  {logger::Int("line", static_cast<std::int64_t>(line)), logger::Err(compared.error())});
  }
  found.AtLine(line);
  (kind == RecordKind::kInstance ? product.instances : product.groups) += found;
}

}  // namespace

Status VerifyInventoryFile(const std::string& path, RecordKind kind, const ProductImporters& importers,
                           const mongodb::Client& mongo, InstanceWorkerCrew& workers,
                           std::chrono::system_clock::time_point started, ProductVerifications& products) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  const std::int64_t started_ms = UnixMilli(started);
  auto prepare = [&](const InventoryRecord& record) -> std::shared_ptr<PreparedRecord> {
    const ProductImporter* importer = ImporterOf(importers, record);
    if (importer == nullptr) return nullptr;
    return ReadAndPlan(*importer, kind, record, started_ms);
  };
  auto reader = RecordReadAhead::Open(path, ProductsImporter::kInventoryLineLimit, prepare);
  if (!reader) return Fail(reader.error());

  // On workers, each counts apart; the counts are added up at the end.
  workers::KeyedWorkers* spread = workers.threads();
  std::vector<ProductVerifications> counted(spread != nullptr ? spread->size() : 0);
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
    if (spread == nullptr) {
      VerifyRecord(*read, record.line, kind, mongo, products);
      continue;
    }
    // Records are independent, as nothing is written: they hold no keys,
    // and the least busy worker takes each.
    spread->Submit({}, [&, read, line = record.line](std::size_t worker) {
      VerifyRecord(*read, line, kind, workers.client(worker), counted[worker]);
    });
  }
  if (spread != nullptr) {
    Status drained = spread->Drain();
    if (!drained && read_all) read_all = FailWrap("verification workers", drained.error());
  }
  for (const ProductVerifications& share : counted) {
    for (const auto& [type, product] : share) products[type] += product;
  }
  return read_all;
}

}  // namespace vx8importer
