#pragma once

// The counts of one inventory import, per product type, kept from what the
// product importers returned: records imported, skipped as already present,
// refused as already present and failed, for instances and for groups; vpack
// files, bytes and failed version folders; and the lines that reached no
// product importer (no importer registered for their type, or not a record
// at all).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "vx8importer/inventory/failed_records.h"
#include "vx8importer/inventory/import_outcome.h"

namespace vx8importer {

struct RecordCounts {
  std::uint64_t imported = 0;
  std::uint64_t skipped = 0;  // already present, left as it is
  std::uint64_t refused = 0;  // already present, refused as a failed record
  std::uint64_t failed = 0;   // any other failure

  std::uint64_t total() const { return imported + skipped + refused + failed; }
  RecordCounts& operator+=(const RecordCounts& other) {
    imported += other.imported;
    skipped += other.skipped;
    refused += other.refused;
    failed += other.failed;
    return *this;
  }
};

struct ProductCounts {
  RecordCounts instances;
  RecordCounts groups;
  VpackOutcome vpack;

  RecordCounts& Of(RecordKind kind) { return kind == RecordKind::kInstance ? instances : groups; }
  ProductCounts& operator+=(const ProductCounts& other) {
    instances += other.instances;
    groups += other.groups;
    vpack += other.vpack;
    return *this;
  }
};

// Lines of "instance.json" and of "group.json".
struct LineCounts {
  std::uint64_t instances = 0;
  std::uint64_t groups = 0;

  std::uint64_t& Of(RecordKind kind) { return kind == RecordKind::kInstance ? instances : groups; }
  LineCounts& operator+=(const LineCounts& other) {
    instances += other.instances;
    groups += other.groups;
    return *this;
  }
};

class ImportTally {
 public:
  // One record handed to the importer of `product_type`, and what came of it.
  void CountRecord(RecordKind kind, std::string_view product_type, const Result<RecordOutcome>& outcome);
  // A record whose product type has no importer.
  void CountWithoutImporter(RecordKind kind);
  // A line that is not a record, or a record without a text product type.
  void CountUnreadable(RecordKind kind);
  // One product's vpack folder. A folder the importer failed on as a whole
  // counts as one failed version folder.
  void CountVpack(std::string_view product_type, const Result<VpackOutcome>& outcome);
  // Everything `other` counted (another worker's share of the same import).
  void Add(const ImportTally& other);
  // Lists a record that failed, or a line that is not one; a refusal of a
  // record already present is counted but not listed.
  void ListFailure(FailedRecord failed, const errors::Error& failure);

  // By product type, in byte order.
  const std::map<std::string, ProductCounts, std::less<>>& products() const { return products_; }
  const LineCounts& without_importer() const { return without_importer_; }
  const LineCounts& unreadable() const { return unreadable_; }
  const FailedRecords& failed_records() const { return failed_records_; }

  // Records that failed for any reason but a refusal, lines that are not
  // records included, and failed vpack version folders.
  std::uint64_t failures() const;

 private:
  ProductCounts& Product(std::string_view product_type);

  std::map<std::string, ProductCounts, std::less<>> products_;
  LineCounts without_importer_;
  LineCounts unreadable_;
  FailedRecords failed_records_;
};

}  // namespace vx8importer
