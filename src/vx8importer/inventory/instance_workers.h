#pragma once

// The records of "instance.json" run on several workers. Each worker has
// importers of its own (and with them a database connection of its own). A
// record goes to the worker of its `deploymentId`, whatever its product type,
// so the records of one deployment are imported one at a time, in file order,
// and every existence check and upsert of theirs sees what a run in sequence
// would; records of different deployments are imported side by side. Each
// worker queues only a few records, so memory stays bounded however long the
// file.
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

class InstanceWorkers {
 public:
  // After one of its records failed and was logged, a worker calls this with
  // the failure; a failure returned ends the stream. Called one at a time,
  // and no more once the stream has ended.
  using FailureCheck = std::function<Status(const errors::Error& failure)>;

  // Records queued per worker, beyond the one it imports. Deployments do not
  // hash evenly, so a short queue soon fills on the busiest worker and stalls
  // the feeding for all; 32 records (a few KiB each, as a rule) keep the
  // others fed while memory stays small and flat in the file's length.
  static constexpr std::size_t kQueueDepth = 32;

  // Builds the importers of each of `threads` with `make` on the calling
  // thread; the records then run on `threads`, which this takes over.
  InstanceWorkers(std::unique_ptr<workers::KeyedWorkers> threads, const WorkerImportersFactory& make,
                  FailureCheck after_failure);
  // Waits for the workers, like Finish.
  ~InstanceWorkers();
  InstanceWorkers(const InstanceWorkers&) = delete;
  InstanceWorkers& operator=(const InstanceWorkers&) = delete;

  // Hands `read` to the worker of its record's deployment, waiting while that
  // worker's queue is full. Once the stream has ended, hands nothing over and
  // returns the failure that ended it.
  Status Submit(RecordReadAhead::ReadRecord read);

  // Waits until every record handed over has been imported (or dropped,
  // once the stream has ended) and adds what the workers counted to `tally`.
  // Returns the failure that ended the stream, if one did. Called once.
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
