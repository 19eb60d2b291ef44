#include "vx8importer/inventory/product_importer.h"

#include <string_view>

#include <fmt/format.h>

#include "commons/strutil/ascii.h"
#include "logger/logger.h"

namespace vx8importer {
namespace {

// Product importers read their records regardless of letter case, so every
// spelling of the access key is the access key and stays out of the log.
bool IsAccessKey(std::string_view key) { return strutil::EqualFoldASCII(key, "apiKey"); }

std::string FormatWithoutAccessKey(const InventoryRecord& record) {
  InventoryRecord shown = InventoryRecord::object();
  for (const auto& [key, value] : record.items()) {
    if (!IsAccessKey(key)) shown[key] = value;
  }
  return FormatInventoryRecord(shown);
}

// The record's `productType`, when it is text.
const std::string* ProductTypeOf(const InventoryRecord& record) {
  const auto product_type = record.find("productType");
  if (product_type == record.end() || !product_type->is_string()) return nullptr;
  return &product_type->get_ref<const std::string&>();
}

}  // namespace

std::string DocumentKey(const PreparedDocument& document) {
  if (document.filter == nullptr) return {};
  std::string key;
  key.reserve(document.database.size() + document.collection.size() + document.filter->len + 2);
  key.append(document.database).push_back('\0');
  key.append(document.collection).push_back('\0');
  key.append(reinterpret_cast<const char*>(bson_get_data(document.filter)), document.filter->len);
  return key;
}

ProductImporter* ImporterOf(const ProductImporters& importers, const InventoryRecord& record) {
  const std::string* type = ProductTypeOf(record);
  if (type == nullptr) return nullptr;
  const auto importer = importers.find(*type);
  return importer == importers.end() ? nullptr : importer->second.get();
}

Result<RecordOutcome> ImportPrepared(const ProductImporters& importers, ImportTally& tally,
                                     const InventoryRecord& record, PreparedRecord* prepared, RecordKind kind) {
  const std::string_view kind_name = kind == RecordKind::kInstance ? "instance" : "group";
  const std::string* product_type = ProductTypeOf(record);
  if (product_type == nullptr) {
    tally.CountUnreadable(kind);
    return Fail(ProductTypeRequired(kind, FormatWithoutAccessKey(record)));
  }
  const std::string& type = *product_type;
  const auto importer = importers.find(type);
  if (importer == importers.end()) {
    logger::Info(fmt::format("No {} importer implementation found for product type: {}", kind_name, type));
    tally.CountWithoutImporter(kind);
    return RecordOutcome::kNoImporter;
  }
  ProductImporter& product = *importer->second;
  // Not prepared ahead: prepared here.
  std::shared_ptr<PreparedRecord> prepared_here;
  if (prepared == nullptr) {
    prepared_here = product.Prepare(kind, record);
    prepared = prepared_here.get();
  }
  Result<RecordOutcome> outcome = product.Import(*prepared);
  tally.CountRecord(kind, type, outcome);
  return outcome;
}

void ReportFailedRecord(ImportTally& tally, RecordKind kind, std::uint64_t line, const InventoryRecord& record,
                        const errors::Error& failure) {
  FailedRecord failed = FailedRecordAt(kind, line, &record, failure);
  LogFailedRecord(failed);
  tally.ListFailure(std::move(failed), failure);
}

}  // namespace vx8importer
