/*
 * Measures the importer's peak memory on large records, once per worker count, while the store
 * stalls partway through. One backup is written first and every run reads it; each run's peak,
 * growth and timing become one entry of the rows. The table and the summary are then both made
 * from those rows, so neither measures again.
 */
#include "inventory_memory.h"

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "child_process.h"
#include "inventory_case.h"
#include "loop_launcher.h"
#include "summary_rows.h"

namespace bench {
namespace {

// What importing one Core instance sends (bare_scanning_calls.h): seven data
// commands.
constexpr std::size_t kCommandsPerRecord = 7;

std::string Subject(const MemoryRows& rows, std::size_t workers) {
  // Dividing by 1000.0 keeps fractions of a second: 1500 ms reads as 1.5 s.
  return fmt::format("{} x 4 MiB records, {} workers, store stalled {} s mid-run", rows.count, workers,
                     rows.stall_ms / 1000.0);
}

}  // namespace

Result<MemoryRows> MeasureMemory(std::size_t count, const std::vector<std::size_t>& worker_counts, int stall_ms,
                                 const std::string& work_dir) {
  const InventoryCase& large = LargeRecordsCase();
  const std::string root = fmt::format("{}/backup-memory-{}", work_dir, count);
  if (Status written = large.WriteBackup(root, count); !written) return Fail(written.error());
  std::printf("memory: backup of %zu records, %.1f MiB\n", count,
              static_cast<double>(std::filesystem::file_size(root + "/data/instance.json")) / (1 << 20));
  MemoryRows rows{.count = count, .stall_ms = stall_ms};
  for (const std::size_t workers : worker_counts) {
    // Checked before each launch, so an interrupt between runs ends the series with an error and
    // no partial rows.
    if (Interrupted()) return Fail("interrupted");
    // The stall begins after half the expected commands, rounded down: 5 records make 35 commands,
    // so it comes after 17. A change in the commands sent per record must be carried into
    // kCommandsPerRecord, or the stall moves away from the middle.
    Result<LaunchedLoop> run = LaunchLoop({.inventory_case = large,
                                           .kind = LoopKind::kImporter,
                                           .root = root,
                                           .count = count,
                                           .work_dir = work_dir,
                                           .workers = workers,
                                           .stall_after_commands = static_cast<int>(count * kCommandsPerRecord / 2),
                                           .stall_ms = stall_ms});
    if (!run) return Fail(run.error());
    const LoopResult& result = run->result;
    PrintRun(fmt::format("{} workers", workers), count, result.importer);
    // Output to a pipe or file is buffered, so without the flush a finished run's line could stay
    // unseen while the next one runs.
    std::fflush(stdout);
    rows.figures.push_back({.workers = workers,
                            .timing = result.importer,
                            .peak_kib = result.peak_kib,
                            .growth_kib = result.peak_kib - result.rss_before_kib});
  }
  // Every worker count imports the same backup, so it can go only after the last run.
  std::filesystem::remove_all(root);
  return rows;
}

void PrintMemoryTable(const MemoryRows& rows) {
  // Prints two heading rows through one format: the names, then the units, with empty strings
  // under columns that have none.
  std::printf("\nmemory (%zu Core instances of 4 MiB, store stalled %d ms once half the commands are in)\n"
              "%7s  %10s  %8s  %8s  %6s  %6s\n%7s  %10s  %8s  %8s  %6s  %6s\n",
              rows.count, rows.stall_ms, "workers", "seconds", "peak", "growth", "ratio", "target", "", "", "MiB",
              "MiB", "", "");
  for (const MemoryFigures& figures : rows.figures) {
    // The star marks a ratio below 1, which means a peak over the target: 200 MiB gives 160 / 200
    // = 0.800 and a star, 128 MiB gives 1.250 and none. A space takes its place otherwise, to keep
    // the last column aligned.
    std::printf("%7zu  %10.1f  %8.1f  %8.1f  %6.3f%s %6.2f\n", figures.workers, figures.timing.seconds,
                static_cast<double>(figures.peak_kib) / 1024, static_cast<double>(figures.growth_kib) / 1024,
                figures.Ratio(), figures.Ratio() >= 1.0 ? " " : "*", 1.0);
  }
  std::printf("peak: the importer's resident high-water mark during the import; ratio = %.0f MiB / peak\n"
              "(* above the target).\n",
              kMemoryTargetMiB);
}

Status AppendMemorySummary(const MemoryRows& rows, const std::string& summary_file) {
  for (const MemoryFigures& figures : rows.figures) {
    const Status appended =
        AppendSummaryRow(summary_file, {.phase = "inventory memory",
                                        .subject = Subject(rows, figures.workers),
                                        .tool = "importer peak",
                                        .contender = fmt::format("{:.0f} MiB (target / peak)", kMemoryTargetMiB),
                                        .ratio = figures.Ratio(),
                                        .target = 1.0,
                                        .peak_mib = static_cast<double>(figures.peak_kib) / 1024});
    // Stops at the first row that fails; rows appended before it are not taken back.
    if (!appended) return appended;
  }
  return {};
}

}  // namespace bench
