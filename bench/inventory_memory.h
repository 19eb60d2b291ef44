#pragma once

// The importer's memory with large records and a store that stops answering
// for a while: N Core instances that each hold a setting of 4 MiB, the
// importer loop alone on each worker count asked for, against a store that
// stalls for `stall_ms` once half the records' commands have come in. While
// the store stalls, the reading thread keeps reading; what it may hold in
// the meantime is what the importer's memory bound is about.
//
// Target: a peak resident size of at most kMemoryTargetMiB on any worker
// count; the row's ratio is the target over the peak (at least 1 meets it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"
#include "inventory_loops.h"

namespace bench {

inline constexpr double kMemoryTargetMiB = 160;

struct MemoryFigures {
  std::size_t workers = 1;
  Timing timing;
  std::int64_t peak_kib = 0;
  std::int64_t growth_kib = 0;  // how far the peak rose above the resident size at the start

  double Ratio() const { return peak_kib > 0 ? kMemoryTargetMiB * 1024 / static_cast<double>(peak_kib) : 0; }
};

struct MemoryRows {
  std::size_t count = 0;
  int stall_ms = 0;
  std::vector<MemoryFigures> figures;  // one per worker count, as asked for
};

// Writes the backup of `count` large records under `work_dir` and runs the
// importer on each of `worker_counts`.
Result<MemoryRows> MeasureMemory(std::size_t count, const std::vector<std::size_t>& worker_counts, int stall_ms,
                                 const std::string& work_dir);

void PrintMemoryTable(const MemoryRows& rows);

// A row per worker count in the benchmarks' one table (summary_rows.h); an
// empty `summary_file` takes none.
Status AppendMemorySummary(const MemoryRows& rows, const std::string& summary_file);

}  // namespace bench
