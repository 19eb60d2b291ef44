/*
 * Measures the importer loop at several worker counts and reports the result as a console table
 * and as summary rows. MeasureWorkers fills one WorkersRow, adding each round's records and timing
 * to the entry of its worker count. The table and the summary both get their ratios from that row
 * through Ratio, which divides by the first entry, so the entries must keep one worker in front.
 */
#include "inventory_workers.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "child_process.h"
#include "loop_launcher.h"
#include "summary_rows.h"

namespace bench {

// The rates come from records and timing summed over the rounds, not from an average of per-round
// rates. With no figures, or a first entry whose rate is zero, the ratio is 0 and no division
// takes place.
double WorkersRow::Ratio(const WorkerFigures& of) const {
  const double one_worker = figures.empty() ? 0 : figures.front().RecordsPerSecond();
  return one_worker > 0 ? of.RecordsPerSecond() / one_worker : 0;
}

// Both conditions must hold for the higher target: 2 ms with 8 workers gives 7.0, but 2 ms with 4
// workers or 1 ms with 16 gives 1.0.
double WorkersTarget(int latency_ms, std::size_t workers) {
  return latency_ms >= 2 && workers >= 8 ? 7.0 : 1.0;
}

Result<WorkersRow> MeasureWorkers(const InventoryCase& inventory_case, std::size_t count, int latency_ms,
                                  const std::vector<std::size_t>& worker_counts, int repeat, const std::string& root,
                                  const std::string& work_dir) {
  std::printf("%s, on workers:\n", inventory_case.Subject(count, latency_ms).c_str());
  WorkersRow row{.latency_ms = latency_ms, .count = count};
  for (const std::size_t workers : worker_counts) row.figures.push_back({.workers = workers});
  const std::size_t counts = row.figures.size();
  for (int round = 0; round < repeat; ++round) {
    for (std::size_t turn = 0; turn < counts; ++turn) {
      // An interrupt, like a failed launch below, gives up the whole row, so partial sums never
      // reach the caller.
      if (Interrupted()) return Fail("interrupted");
      // With counts 1, 4 and 8, round 0 runs 1, 4, 8 and round 1 runs 4, 8, 1. Only the running
      // order turns; the entries stay in place.
      WorkerFigures& figures = row.figures[(turn + static_cast<std::size_t>(round)) % counts];
      Result<LaunchedLoop> run = LaunchLoop({.inventory_case = inventory_case,
                                             .kind = LoopKind::kImporter,
                                             .root = root,
                                             .count = count,
                                             .work_dir = work_dir,
                                             .latency_ms = latency_ms,
                                             .workers = figures.workers});
      if (!run) return Fail(run.error());
      const LoopResult& result = run->result;
      PrintRun(fmt::format("{} workers", figures.workers), count, result.importer);
      std::fflush(stdout);
      figures.records += count;
      figures.timing += result.importer;
      figures.peak_kib = std::max(figures.peak_kib, result.peak_kib);
      // The difference is taken within one run before the maximum: runs rising from 100 to 300 KiB
      // and from 250 to 400 KiB give a growth of 200, not 300.
      figures.growth_kib = std::max(figures.growth_kib, result.peak_kib - result.rss_before_kib);
    }
  }
  return row;
}

void PrintWorkersTable(const InventoryCase& inventory_case, const std::vector<WorkersRow>& rows) {
  std::printf("\n%s on workers (%s)\n%7s  %8s  %7s  %10s  %6s  %6s   %8s  %8s  %8s\n",
              std::string(inventory_case.name()).c_str(), inventory_case.product_types().c_str(), "latency", "N",
              "workers", "rec/s", "ratio", "target", "CPU", "peak", "growth");
  std::printf("%7s  %8s  %7s  %10s  %6s  %6s   %8s  %8s  %8s\n", "ms", "", "", "", "", "", "us/rec", "MiB", "MiB");
  for (const WorkersRow& row : rows) {
    for (const WorkerFigures& figures : row.figures) {
      const double ratio = row.Ratio(figures);
      const double target = WorkersTarget(row.latency_ms, figures.workers);
      // A blank takes the star's place so that the columns stay aligned.
      std::printf("%7d  %8zu  %7zu  %10.0f  %6.3f%s %6.2f   %8.0f  %8.1f  %8.1f\n", row.latency_ms, row.count,
                  figures.workers, figures.RecordsPerSecond(), ratio, ratio >= target ? " " : "*", target,
                  figures.timing.CpuMicrosPerRecord(figures.records), static_cast<double>(figures.peak_kib) / 1024,
                  static_cast<double>(figures.growth_kib) / 1024);
    }
  }
  std::printf(
      "rec/s: the importer alone, summed over the rounds; ratio = rec/s over one worker's in the same run\n"
      "(* below target); CPU: the whole importer process, every worker's thread included; peak: the highest\n"
      "resident high-water mark of its runs; growth: the most a run's peak rose above its resident size at the\n"
      "start.\n");
}

Status AppendWorkersSummary(const InventoryCase& inventory_case, const WorkersRow& row,
                            const std::string& summary_file) {
  for (const WorkerFigures& figures : row.figures) {
    // One worker is the baseline the other rows are compared with.
    if (figures.workers == 1) continue;
    const Status appended = AppendSummaryRow(
        summary_file, {.phase = "inventory workers",
                       .subject = inventory_case.Subject(row.count, row.latency_ms),
                       .tool = fmt::format("importer, {} workers", figures.workers),
                       .contender = "importer, 1 worker (rec/s ratio)",
                       .ratio = row.Ratio(figures),
                       .target = WorkersTarget(row.latency_ms, figures.workers),
                       .peak_mib = static_cast<double>(figures.peak_kib) / 1024});
    if (!appended) return appended;
  }
  return {};
}

}  // namespace bench
