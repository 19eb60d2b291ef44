#pragma once

// One kind of inventory record the inventory benchmark imports: how its
// generated backup is written, which importer takes its records, the bare
// driver calls of one record that the importer is measured against, and
// what the store must hold afterwards. The loops (inventory_loops.h) are the
// same for every case.
//
//   core:  Core service instances ("ZNCORE") with settings and a licence
//   kiosk: QJ4 kiosks ("KIOSK") of current targets with settings and a licence

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"

namespace bench {

// The bare calls of a case on its opened collections. Documents are built
// ahead (Prepare, not timed) and sent later (SendPrepared, timed), so that
// the loop measures the calls alone.
class BareCalls {
 public:
  virtual ~BareCalls() = default;
  // Builds the documents of record `index` of fleet `fleet` under `account`.
  virtual void Prepare(std::size_t index, unsigned fleet, std::string_view account) = 0;
  // Sends the prepared records in order, then forgets them. The first
  // failure (or a read that finds nothing) ends the batch.
  virtual Status SendPrepared() = 0;
};

class InventoryCase {
 public:
  virtual ~InventoryCase() = default;

  virtual std::string_view name() const = 0;          // "core"
  virtual std::string_view product_type() const = 0;  // the importer's key: "ZNCORE"
  // The least importer/bare rate ratio the case should reach.
  virtual double ratio_target() const = 0;

  // A backup root whose "data/instance.json" holds `count` records of fleet 0.
  virtual Status WriteBackup(const std::string& root, std::size_t count) const = 0;
  virtual std::unique_ptr<vx8importer::ProductImporter> NewImporter(std::string_view root_account_id,
                                                                    const mongodb::Client& client,
                                                                    const awss3::Client& s3) const = 0;
  virtual std::unique_ptr<BareCalls> OpenBareCalls(const mongodb::Client& client) const = 0;

  // Whether the store holds everything `records` imported records leave, so
  // that a loop whose records failed can't pass for a fast one.
  virtual Status CheckStored(const mongodb::Client& client, std::size_t records) const = 0;
  // Every document the records left, as comparable text: one line each,
  // canonical extended JSON, values the store or the clock made masked.
  virtual Result<std::vector<std::string>> StoredDocuments(const mongodb::Client& client) const = 0;
};

const InventoryCase& CoreInventoryCase();
const InventoryCase& KioskInventoryCase();

// The case of that name, or none.
const InventoryCase* CaseNamed(std::string_view name);
// Every case, in the order the benchmark runs them.
std::vector<const InventoryCase*> AllCases();

}  // namespace bench
