#pragma once

// The products importer carries the backup's product inventory into the
// target. It streams the inventory files of the data folder, one JSON object
// a line, and hands each record to the importer registered for the record's
// product type; then it hands each product's subfolder of the vpack folder to
// that product's importer. Everything product-specific sits behind
// `ProductImporter`.
//
// A failing record is logged and skipped; only a file or folder that cannot
// be read stops the import. Nothing written is undone.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "errors/error.h"
#include "vx8importer/inventory/product_importer_record.h"

namespace vx8importer {

// One product's importer: its groups, its instances and its vpack folder.
class ProductImporter {
 public:
  virtual ~ProductImporter() = default;
  // One record of "group.json".
  virtual Status ImportGroup(const InventoryRecord& record) = 0;
  // One record of "instance.json".
  virtual Status ImportInstance(const InventoryRecord& record) = 0;
  // The product's subfolder of the vpack folder, by its path as found on disk.
  virtual Status ImportVpack(const std::string& folder) = 0;
};

class ProductsImporter {
 public:
  // Asks the target store once whether it answers.
  using StoreCheck = std::function<Status()>;
  using RecordHandler = std::function<Status(const InventoryRecord&)>;

  // `root` is the folder the data archive was extracted into.
  explicit ProductsImporter(std::string_view root);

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

  // Hand one record to the importer of its `productType`; a type without an
  // importer is skipped with an info line, not an error.
  Status ImportInstance(const InventoryRecord& record);
  Status ImportGroup(const InventoryRecord& record);

  static constexpr std::size_t kInventoryLineLimit = 10 * 1024 * 1024;

  // Streams the file at `path` line by line, handing each record to
  // `handler`. Lines that are not records and records the handler refuses are
  // logged and skipped; a file that cannot be opened or read, or a line that
  // does not fit in kInventoryLineLimit with its line break, ends the stream
  // with that error.
  Status Process(const std::string& path, const RecordHandler& handler);

 private:
  // Fails with `failure` when it says the store was not reached and the
  // store check does not answer either.
  Status CheckStoreAfter(const errors::Error& failure) const;
  Status DispatchRecord(const InventoryRecord& record, std::string_view kind,
                        Status (ProductImporter::*import)(const InventoryRecord&));

  std::string data_path_;
  std::string vpack_path_;
  std::map<std::string, std::unique_ptr<ProductImporter>, std::less<>> product_importers_;
  StoreCheck store_check_;
};

// A products importer on the extraction folder `root`, with no importer
// registered; it does not look at the disk.
ProductsImporter NewProductsImporter(std::string_view root);

}  // namespace vx8importer
