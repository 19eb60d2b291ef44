#pragma once

// A stand-in product importer whose first phase only keeps the record: each
// record reaches ImportInstance or ImportGroup whole, at its turn, so a test
// importer answers by the record it was given.

#include <memory>
#include <utility>
#include <vector>

#include "vx8importer/inventory/product_importer.h"

namespace vx8importer::testing {

class RecordImporter : public ProductImporter {
 public:
  struct Kept final : PreparedRecord {
    Kept(RecordKind record_kind, InventoryRecord kept) : kind(record_kind), record(std::move(kept)) {}
    std::vector<PreparedDocument> Documents() const override { return {}; }
    RecordKind kind;
    InventoryRecord record;
  };

  std::shared_ptr<PreparedRecord> Prepare(RecordKind kind, const InventoryRecord& record) const override {
    return std::make_shared<Kept>(kind, record);
  }
  Result<RecordOutcome> Import(PreparedRecord& prepared) override {
    const Kept& kept = dynamic_cast<const Kept&>(prepared);
    return kept.kind == RecordKind::kGroup ? ImportGroup(kept.record) : ImportInstance(kept.record);
  }

  virtual Result<RecordOutcome> ImportGroup(const InventoryRecord& record) = 0;
  virtual Result<RecordOutcome> ImportInstance(const InventoryRecord& record) = 0;
};

}  // namespace vx8importer::testing
