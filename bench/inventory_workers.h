#pragma once

// The inventory on instance workers: for one case, N and latency, the
// importer loop alone (a fresh child process and store each time) on every
// worker count asked for, the counts taken in turn within each round and
// each round starting one count further on, so that the machine's load
// drifts fall on every count alike. Each count's records per second become a
// ratio over one worker's, measured in the same run.
//
// Targets: more workers are never slower than one; where round trips set the
// pace (2 ms or more per command), eight workers or more import at least seven
// times as many records per second as one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"
#include "inventory_case.h"
#include "inventory_loops.h"

namespace bench {

// One worker count's runs, summed over the rounds.
struct WorkerFigures {
  std::size_t workers = 1;
  std::size_t records = 0;
  Timing timing;
  std::int64_t peak_kib = 0;    // the highest of its runs
  std::int64_t growth_kib = 0;  // the most a run's peak rose above its resident size at the start

  double RecordsPerSecond() const { return timing.RecordsPerSecond(records); }
};

struct WorkersRow {
  int latency_ms = 0;
  std::size_t count = 0;
  std::vector<WorkerFigures> figures;  // one per worker count, one worker first

  // `figures`' rate over one worker's.
  double Ratio(const WorkerFigures& figures) const;
};

// The least ratio over one worker's rate that `workers` workers should reach.
double WorkersTarget(int latency_ms, std::size_t workers);

// `worker_counts` are distinct and ascending, starting with 1; `root` holds
// the case's backup of `count` records.
Result<WorkersRow> MeasureWorkers(const InventoryCase& inventory_case, std::size_t count, int latency_ms,
                                  const std::vector<std::size_t>& worker_counts, int repeat, const std::string& root,
                                  const std::string& work_dir);

void PrintWorkersTable(const InventoryCase& inventory_case, const std::vector<WorkersRow>& rows);

// A row per worker count above one in the benchmarks' one table
// (summary_rows.h); an empty `summary_file` takes none.
Status AppendWorkersSummary(const InventoryCase& inventory_case, const WorkersRow& row,
                            const std::string& summary_file);

}  // namespace bench
