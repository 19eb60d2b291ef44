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
//
// Records are imported on the calling thread, in file order, unless instance
// workers are set (instance_workers.h says what changes then). Either way the
// files are read and decoded ahead on a thread of their own
// (record_read_ahead.h), while earlier records wait on the store.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "commons/workers/keyed_workers.h"
#include "errors/error.h"
#include "vx8importer/inventory/import_outcome.h"
#include "vx8importer/inventory/import_tally.h"
#include "vx8importer/inventory/instance_workers.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/inventory/preview_ledger.h"
#include "vx8importer/inventory/progress_meter.h"
#include "vx8importer/inventory/record_read_ahead.h"

namespace vx8importer {

class ProductsImporter {
 public:
  // Asks the target store once whether it answers.
  using StoreCheck = std::function<Status()>;

  // `root` is the folder the data archive was extracted into; `progress`
  // carries the meter's clock (tests give their own).
  explicit ProductsImporter(std::string_view root, ProgressMeter progress = ProgressMeter());

  const std::string& data_path() const { return data_path_; }

  // Registers the importer of one product type; types match exactly, letter
  // case included. All registration happens before `Import`.
  void RegisterImporter(std::string product_type, std::unique_ptr<ProductImporter> importer);

  // The records of "instance.json" are imported on `threads` (queueing
  // InstanceWorkers::kQueueDepth records each), each thread with importers of
  // its own from `make` (built when the file is opened), and a record goes to
  // the worker of its `deploymentId`. Groups and vpack folders stay with the
  // registered importers, on the calling thread. Without this every record is
  // imported on the calling thread, in file order.
  void SetInstanceWorkers(std::unique_ptr<workers::KeyedWorkers> threads, WorkerImportersFactory make);

  // For a preview: every importer, the registered ones and the workers'
  // (whenever made), keeps what the records before its next one would have
  // written in `ledger` (preview_ledger.h). Called after registration and
  // SetInstanceWorkers.
  void UsePreviewLedger(std::shared_ptr<PreviewLedger> ledger);

  // After a record fails because the store could not be reached
  // (mongodb::ErrUnreachable), the store is checked once; if it does not
  // answer, the stream ends with that record's failure instead of letting
  // every later record wait for the store and fail alike. Without a check
  // such records are skipped like any other. With instance workers the check
  // runs on the worker whose record failed (one check at a time); when it
  // fails, the records still queued are dropped and the ones running finish.
  void SetStoreCheck(StoreCheck check) { store_check_ = std::move(check); }

  // The pass the registered importers were built for; only what the lines
  // of a verification say depends on it.
  void SetPass(Pass pass) { pass_ = pass; }

  // Instances, then groups, then vpacks; the first failure, wrapped.
  Status Import();
  // Each inventory file streams its records, prepared ahead by the
  // registered importer of each record's type, to where they are imported.
  // Lines that are not records and records that fail are logged and
  // skipped; a file that cannot be opened or read, or a line that does not
  // fit in kInventoryLineLimit with its line break, ends the import of that
  // file with that error. A missing file is skipped.
  Status ImportInstances();
  Status ImportGroups();
  Status ImportVpack();

  // Imports one record of `kind` on the calling thread, as the stream does,
  // and counts what came of it.
  Result<RecordOutcome> ImportRecord(RecordKind kind, const InventoryRecord& record);

  // What the records and folders handed over so far came to.
  const ImportTally& tally() const { return tally_; }

  static constexpr std::size_t kInventoryLineLimit = 10 * 1024 * 1024;

 private:
  // The words that differ between the two inventory files.
  struct InventoryFile;
  static const InventoryFile kInstanceFile;
  static const InventoryFile kGroupFile;

  // An inventory file, its records imported here or, `on_workers`, on the
  // instance workers (built once the file is found); those handed over
  // finish before it returns, whatever ended the stream.
  Status ImportFile(const InventoryFile& file, bool on_workers);
  // The one loop over the file's records: each decoded record goes to
  // `workers` when given, else it is imported here, in file order. `size`
  // is the file's, for the progress meter.
  Status StreamRecords(const std::string& path, std::uint64_t size, RecordKind kind, InstanceWorkers* workers);
  // Fails with `failure` when it says the store was not reached and the
  // store check does not answer either.
  Status CheckStoreAfter(const errors::Error& failure) const;

  std::string data_path_;
  std::string vpack_path_;
  ProductImporters product_importers_;
  std::unique_ptr<workers::KeyedWorkers> instance_workers_;
  WorkerImportersFactory make_worker_importers_;
  StoreCheck store_check_;
  Pass pass_ = Pass::kImport;
  ImportTally tally_;
  ProgressMeter progress_;
};

// A products importer on the extraction folder `root`, with no importer
// registered; it does not look at the disk.
ProductsImporter NewProductsImporter(std::string_view root);

}  // namespace vx8importer
