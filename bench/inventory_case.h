#pragma once

// One inventory the inventory benchmark imports: a fixed repeating pattern of
// record kinds (record_kind.h) in one generated "instance.json", with the
// importers the run registers, the bare driver calls of every record that
// the importers are measured against, and what the store must hold
// afterwards. The loops (inventory_loops.h) are the same for every case.
//
//   core:  Core service instances
//   kiosk: QJ4 kiosks of a current target
//   mixed: QJ4 kiosks, QJ5 kiosks, Core and ICAP instances, in turn
//   large: Core instances of 4 MiB each (the memory rows; not among AllCases)

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "record_kind.h"

namespace bench {

class InventoryCase {
 public:
  // `pattern` names each kind once; record i is of kind pattern[i % size].
  InventoryCase(std::string_view name, double ratio_target, std::vector<const RecordKind*> pattern)
      : name_(name), ratio_target_(ratio_target), pattern_(std::move(pattern)) {}

  std::string_view name() const { return name_; }
  // The least importer/bare rate ratio the case should reach.
  double ratio_target() const { return ratio_target_; }
  // The product types of its records, in pattern order: "KIOSK+QJ5+ZNCORE+ZNICAP".
  std::string product_types() const;
  // What its runs on `count` records at `latency_ms` are called in progress
  // lines and the summary table: "kiosk N=1000, 2 ms latency".
  std::string Subject(std::size_t count, int latency_ms) const;

  // A backup root whose "data/instance.json" holds `count` records of fleet 0.
  Status WriteBackup(const std::string& root, std::size_t count) const;
  // The bare calls of every kind on one client; record `index` is built by
  // its kind's.
  std::unique_ptr<BareCalls> OpenBareCalls(const mongodb::Client& client) const;

  // Whether the store holds everything `count` records of each of `fleets`
  // fleets leave, so that a loop whose records failed can't pass for a fast one.
  Status CheckStored(const mongodb::Client& client, std::size_t count, std::size_t fleets) const;
  // Every document the records left, as comparable text: one line each,
  // canonical extended JSON, values the store or the clock made masked.
  Result<std::vector<std::string>> StoredDocuments(const mongodb::Client& client) const;

 private:
  std::string_view name_;
  double ratio_target_;
  std::vector<const RecordKind*> pattern_;
};

// The case of that name, or none.
const InventoryCase* CaseNamed(std::string_view name);
// Every case, in the order the benchmark runs them.
std::vector<const InventoryCase*> AllCases();
// The records of the memory rows (inventory_memory.h).
const InventoryCase& LargeRecordsCase();

}  // namespace bench
