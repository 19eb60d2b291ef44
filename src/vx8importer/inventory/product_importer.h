#pragma once

// What the products importer hands records and folders to: one product's
// importer (`ProductImporter`), a set of them by product type, the set that
// one worker of the instance stream uses, and the hand-over of one record to
// the importer of its product type with the line of a record that failed.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "errors/error.h"
#include "vx8importer/inventory/import_outcome.h"
#include "vx8importer/inventory/import_tally.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/inventory/progress_meter.h"

namespace vx8importer {

// What an importer works out from an instance record before the record's
// turn comes (ProductImporter::PrepareInstance); each importer knows its own.
class PreparedInstance {
 public:
  virtual ~PreparedInstance() = default;
};

// One product's importer: its groups, its instances and its vpack folder.
// Each says what it did (import_outcome.h); failures stay errors. An
// importer built for a preview (Pass::kPreview) answers the same way and
// writes nothing.
class ProductImporter {
 public:
  virtual ~ProductImporter() = default;
  // One record of "group.json".
  virtual Result<RecordOutcome> ImportGroup(const InventoryRecord& record) = 0;
  // One record of "instance.json".
  virtual Result<RecordOutcome> ImportInstance(const InventoryRecord& record) = 0;

  // The part of an instance record's import that needs neither the store nor
  // the log, such as reading the record's typed form and converting it. The
  // products importer calls it on its reading thread, ahead of the record's
  // turn, so that this work overlaps the store's answers to earlier records,
  // and then hands the result to ImportPreparedInstance. It runs beside the
  // importer's other calls, so it may only read what the importer was built
  // with. An importer that prepares nothing returns null.
  virtual std::shared_ptr<PreparedInstance> PrepareInstance(const InventoryRecord& /*record*/) const {
    return nullptr;
  }
  // ImportInstance of a record that `prepared` was made from, by this
  // importer or one of the same kind; what it came to is the same.
  virtual Result<RecordOutcome> ImportPreparedInstance(const InventoryRecord& record,
                                                       PreparedInstance& /*prepared*/) {
    return ImportInstance(record);
  }
  // The product's subfolder of the vpack folder, by its path as found on
  // disk; the bytes done go to `progress`.
  virtual Result<VpackOutcome> ImportVpack(const std::string& folder, ProgressMeter& progress) = 0;
};

// The instance entry points of an importer whose instance import splits in
// two: `Prepare`, which needs neither the store nor the log (and, being const,
// may run on the reading thread), and `Import` of what it made. `Prepared`
// derives from PreparedInstance.
template <typename Prepared>
class PreparingImporter : public ProductImporter {
 public:
  Result<RecordOutcome> ImportInstance(const InventoryRecord& record) final {
    Prepared prepared = Prepare(record);
    return Import(prepared);
  }
  std::shared_ptr<PreparedInstance> PrepareInstance(const InventoryRecord& record) const final {
    return std::make_shared<Prepared>(Prepare(record));
  }
  // Something prepared by an importer of another kind is set aside, and the
  // record imported from its text.
  Result<RecordOutcome> ImportPreparedInstance(const InventoryRecord& record, PreparedInstance& prepared) final {
    auto* mine = dynamic_cast<Prepared*>(&prepared);
    return mine != nullptr ? Import(*mine) : ImportInstance(record);
  }

 protected:
  virtual Prepared Prepare(const InventoryRecord& record) const = 0;
  virtual Result<RecordOutcome> Import(Prepared& prepared) = 0;
};

// Importers by product type; types match exactly, letter case included.
using ProductImporters = std::map<std::string, std::unique_ptr<ProductImporter>, std::less<>>;

// The importers one worker uses on its own thread, and what they are built
// on (the worker's own database connection), which outlives them.
struct WorkerImporters {
  std::shared_ptr<const void> base;
  ProductImporters importers;
};

// Builds one worker's importers; called once per worker, on the thread that
// feeds the workers, before the first record.
using WorkerImportersFactory = std::function<WorkerImporters()>;

// The importer of the record's text `productType`, when `importers` has one.
ProductImporter* ImporterOf(const ProductImporters& importers, const InventoryRecord& record);

// Hands `record` to the importer of its `productType` in `importers`, as a
// record of `kind` (an instance with what was `prepared` from it, if
// anything), and counts what came of it in `tally`. A type without an
// importer is skipped with an info line, not an error; a record without a text
// `productType` fails.
Result<RecordOutcome> DispatchRecord(const ProductImporters& importers, ImportTally& tally,
                                     const InventoryRecord& record, RecordKind kind,
                                     PreparedInstance* prepared = nullptr);

// The error line of a record that failed.
void LogFailedRecord(const errors::Error& failure);

}  // namespace vx8importer
