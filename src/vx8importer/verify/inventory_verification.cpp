#include "vx8importer/verify/inventory_verification.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "logger/logger.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/inventory/record_read_ahead.h"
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

}  // namespace

Status VerifyInventoryFile(const std::string& path, RecordKind kind, const ProductImporters& importers,
                           const mongodb::Client& mongo, std::chrono::system_clock::time_point started,
                           VerifySummary& summary) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  auto prepare = [&](const InventoryRecord& record) -> std::shared_ptr<PreparedRecord> {
    ProductImporter* importer = ImporterOf(importers, record);
    return importer != nullptr ? importer->Prepare(kind, record) : nullptr;
  };
  auto reader = RecordReadAhead::Open(path, ProductsImporter::kInventoryLineLimit, prepare);
  if (!reader) return Fail(reader.error());
  for (;;) {
    Result<std::optional<RecordReadAhead::Line>> next = (*reader)->Next();
    if (!next) return Fail(next.error());
    if (!next->has_value()) return {};
    if (!**next || (**next)->prepared == nullptr) continue;
    RecordReadAhead::ReadRecord& read = ***next;
    ProductImporter* importer = ImporterOf(importers, read.record);
    // A second preparation tells the values the tool makes up from those
    // the backup holds: only the former differ between the two.
    const std::shared_ptr<PreparedRecord> again = importer->Prepare(kind, read.record);
    const RunWindow window{UnixMilli(started), UnixMilli(std::chrono::system_clock::now())};
    const std::vector<PreparedDocument> first = read.prepared->Documents();
    const std::vector<PreparedDocument> second = again->Documents();

    ProductVerification& product = summary.products[read.record.value("productType", "")];
    if (!WritesAnything(first)) {
      ++product.unimportable;
    } else if (Status compared = CompareRecordDocuments(mongo, first, second, window,
                                                        kind == RecordKind::kInstance ? product.instances
                                                                                      : product.groups);
               !compared) {
      ++product.failed;
      logger::Error("Failed to verify record", {logger::Err(compared.error())});
    }
    (*reader)->Release(std::move(read));
  }
}

}  // namespace vx8importer
