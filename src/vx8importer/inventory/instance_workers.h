#pragma once

// The records of "instance.json" run on several workers. Each worker has
// importers of its own (and with them a database connection of its own). A
// record holds the stored documents its import reaches, as its importer
// prepared them (PreparedRecord::Documents): it starts only once every record
// before it in the file that reaches one of the same documents has finished
// (commons/workers/keyed_workers.h says where it goes meanwhile). So every
// existence check and write of a record sees what a run in sequence would, and
// any number of workers leaves the store as a run in sequence does; records
// that share no document are imported side by side.
//
// A failing record is logged and passed over as in a run in sequence; the
// caller's check after a failure may end the stream instead, and then the
// records still queued are dropped and the ones running finish.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commons/workers/keyed_workers.h"
#include "errors/error.h"
#include "vx8importer/inventory/import_tally.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/inventory/product_importer.h"
#include "vx8importer/inventory/record_read_ahead.h"

namespace vx8importer {

// The deployment a record belongs to, read as the product importers read it:
// the key `deploymentId` itself when the record has it; else, keys in byte
// order, each that is `deploymentId` in another letter case taking the place
// of the ones before it, null leaving the value as it was. Empty when there
// is none (or none that is text).
std::string DeploymentIdOf(const InventoryRecord& record);

// The stored documents `prepared` reaches that another record can reach too,
// each as one key: its database, collection and identifying filter (a
// document inserted without one is new, and left out). None for nothing
// prepared.
std::vector<std::string> DocumentKeys(const PreparedRecord* prepared);

class InstanceWorkers {
 public:
  // After one of its records failed and was logged, a worker calls this with
  // the failure; a failure returned ends the stream. Called one at a time,
  // and no more once the stream has ended.
  using FailureCheck = std::function<Status(const errors::Error& failure)>;

  // Records queued per worker, beyond the one it imports: enough to keep a
  // worker fed while the reading thread works; what they may hold in bytes
  // is bounded with everything else in flight (record_read_ahead.h).
  static constexpr std::size_t kQueueDepth = 32;

  // Builds the importers of each of `threads` with `make` on the calling
  // thread; the records then run on `threads`, which this takes over. When
  // `make` fails, the stream has ended with that failure before it began.
  InstanceWorkers(std::unique_ptr<workers::KeyedWorkers> threads, const WorkerImportersFactory& make,
                  FailureCheck after_failure);
  // Waits for the workers, like Finish.
  ~InstanceWorkers();
  InstanceWorkers(const InstanceWorkers&) = delete;
  InstanceWorkers& operator=(const InstanceWorkers&) = delete;

  // Hands `read` to a worker once it may start there, waiting as
  // keyed_workers.h says. Once the stream has ended, hands nothing over and
  // returns the failure that ended it.
  Status Submit(RecordReadAhead::ReadRecord read);

  // Waits until every record handed over has been imported (or dropped,
  // once the stream has ended) and adds what the workers counted to `tally`.
  // Returns the failure that ended the stream, if one did, or what a
  // record's import threw (keyed_workers.h). Called once.
  Status Finish(ImportTally& tally);

 private:
  void Import(std::size_t worker, RecordReadAhead::ReadRecord& read);
  Status Ending() const;

  std::vector<WorkerImporters> importers_;
  std::vector<ImportTally> tallies_;
  FailureCheck after_failure_;
  mutable std::mutex ending_mutex_;  // one failure check at a time
  std::optional<errors::Error> ending_;
  std::atomic<bool> ended_{false};
  // Last, so the threads stop before the importers they use go.
  std::unique_ptr<workers::KeyedWorkers> workers_;
};

}  // namespace vx8importer
