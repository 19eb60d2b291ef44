#pragma once

// The products importer carries the backup's product inventory into the
// target. It streams the inventory files of the data folder, one JSON object
// a line, and hands each record to the importer registered for the record's
// product type; then it hands each product's subfolder of the vpack folder to
// that product's importer. Everything product-specific sits behind
// `ProductImporter`.
//
// A failing record is logged and skipped; only a file or folder that cannot
// be read stops the import. Nothing written is undone. What every record and
// folder came to is counted in the importer's tally, and a long import logs
// its progress.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "errors/error.h"
#include "vx8importer/inventory/import_outcome.h"
#include "vx8importer/inventory/import_tally.h"
#include "vx8importer/inventory/product_importer_record.h"
#include "vx8importer/inventory/progress_meter.h"

namespace vx8importer {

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
  // The product's subfolder of the vpack folder, by its path as found on
  // disk; the bytes done go to `progress`.
  virtual Result<VpackOutcome> ImportVpack(const std::string& folder, ProgressMeter& progress) = 0;
};

class ProductsImporter {
 public:
  // Asks the target store once whether it answers.
  using StoreCheck = std::function<Status()>;
  using RecordHandler = std::function<Result<RecordOutcome>(const InventoryRecord&)>;

  // `root` is the folder the data archive was extracted into; `progress`
  // carries the meter's clock (tests give their own).
  explicit ProductsImporter(std::string_view root, ProgressMeter progress = ProgressMeter());

  const std::string& data_path() const { return data_path_; }

  // Registers the importer of one product type; types match exactly, letter
  // case included. All registration happens before `Import`.
  void RegisterImporter(std::string product_type, std::unique_ptr<ProductImporter> importer);

  // After a record fails because the store could not be reached
  // (mongodb::ErrUnreachable), the store is checked once; if it does not
  // answer, the stream ends with that record's failure instead of letting
  // every later record wait for the store and fail alike. Without a check
  // such records are skipped like any other.
  void SetStoreCheck(StoreCheck check) { store_check_ = std::move(check); }

  // Instances, then groups, then vpacks; the first failure, wrapped.
  Status Import();
  Status ImportInstances();
  Status ImportGroups();
  Status ImportVpack();

  // Hand one record to the importer of its `productType` and count what
  // came of it; a type without an importer is skipped with an info line, not
  // an error.
  Result<RecordOutcome> ImportInstance(const InventoryRecord& record);
  Result<RecordOutcome> ImportGroup(const InventoryRecord& record);

  // What the records and folders handed over so far came to.
  const ImportTally& tally() const { return tally_; }

  static constexpr std::size_t kInventoryLineLimit = 10 * 1024 * 1024;

  // Streams the file at `path` line by line, handing each record to
  // `handler`. Lines that are not records and records the handler refuses are
  // logged and skipped; a file that cannot be opened or read, or a line that
  // does not fit in kInventoryLineLimit with its line break, ends the stream
  // with that error. Lines that are not records are counted as `kind`.
  Status Process(const std::string& path, RecordKind kind, const RecordHandler& handler);

 private:
  // Fails with `failure` when it says the store was not reached and the
  // store check does not answer either.
  Status CheckStoreAfter(const errors::Error& failure) const;
  Result<RecordOutcome> DispatchRecord(const InventoryRecord& record, RecordKind kind,
                                       Result<RecordOutcome> (ProductImporter::*import)(const InventoryRecord&));

  std::string data_path_;
  std::string vpack_path_;
  std::map<std::string, std::unique_ptr<ProductImporter>, std::less<>> product_importers_;
  StoreCheck store_check_;
  ImportTally tally_;
  ProgressMeter progress_;
};

// A products importer on the extraction folder `root`, with no importer
// registered; it does not look at the disk.
ProductsImporter NewProductsImporter(std::string_view root);

}  // namespace vx8importer
