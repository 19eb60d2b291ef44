#include "vx8importer/verify/inventory_verification.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commons/workers/byte_budget.h"
#include "commons/workers/keyed_workers.h"
#include "logger/logger.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/inventory/record_read_ahead.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/verify/document_links.h"
#include "vx8importer/verify/window_finds.h"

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
  std::size_t bytes = 0;  // of the documents both preparations hold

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
  for (const PreparedDocument& document : read->Documents()) {
    if (document.filter != nullptr) read->bytes += document.filter->len;
    if (document.document != nullptr) read->bytes += document.document->len;
  }
  return read;
}

// One record's documents against the store of `mongo`, counted in `products`.
void VerifyRecord(const ReadAhead& read, std::uint64_t line, RecordKind kind, const mongodb::Client& mongo,
                  const WindowFinds* window, ProductVerifications& products) {
  ProductVerification& product = products[read.product_type];
  if (!read.planned) {
    ++product.unimportable;
    return;
  }
  Verification found;
  if (Status compared = CompareRecordDocuments(mongo, *read.planned, found, window); !compared) {
    ++product.failed;
    logger::Error("Failed to verify record",
                  {logger::Int("line", static_cast<std::int64_t>(line)), logger::Err(compared.error())});
  }
  found.AtLine(line);
  (kind == RecordKind::kInstance ? product.instances : product.groups) += found;
}

// Records compared together, in file order: the documents they find by
// their own keys are read with one find per collection and filter shape
// (window_finds.h), which every record's outcome is the same for as with
// finds of its own. Capped by count and by the bytes of the documents held.
struct Window {
  static constexpr std::size_t kRecords = 32;
  static constexpr std::size_t kBytes = 1 << 20;

  std::vector<std::pair<std::shared_ptr<ReadAhead>, std::uint64_t>> records;  // with their lines
  std::size_t bytes = 0;

  void Add(std::shared_ptr<ReadAhead> read, std::uint64_t line) {
    bytes += read->bytes;
    records.emplace_back(std::move(read), line);
  }
  bool Full() const { return records.size() >= kRecords || bytes >= kBytes; }
};

// The bytes of the windows queued for or on workers at once: a window waits
// for its share before it is handed over, and gives it back once compared.
constexpr std::size_t kWindowsInFlightBytes = 32 << 20;

// A share of `budget` of `bytes`, once it fits.
workers::ByteBudget::Share TakeWhenFree(workers::ByteBudget& budget, std::size_t bytes) {
  for (;;) {
    const std::uint64_t seen = budget.changes();
    if (std::optional<workers::ByteBudget::Share> share = budget.TryTake(bytes)) return std::move(*share);
    budget.WaitPast(seen);
  }
}

// The records of `window` against the store of `mongo`, counted in `products`.
void VerifyWindow(const Window& window, RecordKind kind, const mongodb::Client& mongo,
                  ProductVerifications& products) {
  std::vector<const PreparedDocument*> identified;
  for (const auto& [read, line] : window.records) {
    if (!read->planned) continue;
    std::vector<const PreparedDocument*> own = IdentifiedDocuments(*read->planned);
    identified.insert(identified.end(), own.begin(), own.end());
  }
  // Should the store fail the window's finds, each record finds its own, and
  // a record whose finds fail too is counted and logged as failed.
  const Result<WindowFinds> finds = WindowFinds::Read(mongo, identified);
  const WindowFinds* settled = finds ? &*finds : nullptr;
  for (const auto& [read, line] : window.records) VerifyRecord(*read, line, kind, mongo, settled, products);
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
  auto window = std::make_unique<Window>();
  const std::shared_ptr<workers::ByteBudget> in_flight = workers::ByteBudget::Make(kWindowsInFlightBytes);
  // Windows are independent, as nothing is written: they hold no keys, and
  // the least busy worker takes each.
  auto verify = [&] {
    if (window->records.empty()) return;
    if (spread == nullptr) {
      VerifyWindow(*window, kind, mongo, products);
    } else {
      workers::ByteBudget::Share share = TakeWhenFree(*in_flight, window->bytes);
      spread->Submit({}, [&, full = std::move(window), share = std::move(share)](std::size_t worker) mutable {
        VerifyWindow(*full, kind, workers.client(worker), counted[worker]);
        full.reset();
        share = {};
      });
    }
    window = std::make_unique<Window>();
  };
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
    window->Add(std::static_pointer_cast<ReadAhead>(std::move(record.prepared)), record.line);
    if (window->Full()) verify();
  }
  verify();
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
