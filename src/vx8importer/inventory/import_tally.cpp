#include "vx8importer/inventory/import_tally.h"

namespace vx8importer {

ProductCounts& ImportTally::Product(std::string_view product_type) {
  // Looked up without building a key: the types are few, the records many.
  if (auto found = products_.find(product_type); found != products_.end()) return found->second;
  return products_.emplace(std::string(product_type), ProductCounts{}).first->second;
}

void ImportTally::CountRecord(RecordKind kind, std::string_view product_type, const Result<RecordOutcome>& outcome) {
  RecordCounts& counts = Product(product_type).Of(kind);
  if (!outcome) {
    // The conditional yields a reference to one of the two counters, so exactly one of them is
    // incremented.
    ++(errors::IsAlreadyExists(outcome.error()) ? counts.refused : counts.failed);
  } else if (*outcome == RecordOutcome::kSkippedAsPresent) {
    ++counts.skipped;
  } else {
    ++counts.imported;
  }
}

void ImportTally::CountWithoutImporter(RecordKind kind) {
  ++without_importer_.Of(kind);
}

void ImportTally::CountUnreadable(RecordKind kind) {
  ++unreadable_.Of(kind);
}

void ImportTally::CountVpack(std::string_view product_type, const Result<VpackOutcome>& outcome) {
  VpackOutcome& counts = Product(product_type).vpack;
  if (!outcome) {
    ++counts.failed_folders;
    return;
  }
  counts += *outcome;
}

void ImportTally::Add(const ImportTally& other) {
  for (const auto& [type, counts] : other.products_) Product(type) += counts;
  without_importer_ += other.without_importer_;
  unreadable_ += other.unreadable_;
  failed_records_.Merge(other.failed_records_);
}

void ImportTally::ListFailure(FailedRecord failed, const errors::Error& failure) {
  if (!errors::IsAlreadyExists(failure)) failed_records_.Add(std::move(failed));
}

std::uint64_t ImportTally::failures() const {
  // With 2 unreadable lines, 3 failed records, 1 failed folder and 5 refused records the result is
  // 6.
  std::uint64_t failures = unreadable_.instances + unreadable_.groups;
  for (const auto& [type, counts] : products_) {
    failures += counts.instances.failed + counts.groups.failed + counts.vpack.failed_folders;
  }
  return failures;
}

}  // namespace vx8importer
