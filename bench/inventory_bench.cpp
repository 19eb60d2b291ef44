// Importing inventory records: the products importer with the product
// importers a run on a current target registers, against a bare libmongoc
// loop that sends the same calls, and the importer's peak memory, on
// generated backups of N records. The cases (inventory_case.h): Core service
// instances ("core"), QJ4 kiosks of a current target ("kiosk"), and a mixed
// inventory of QJ4 and QJ5 kiosks, Core and ICAP instances in turn ("mixed"),
// all with settings, the kiosks and services with licences.
//
//   build/bench/inventory_bench [--cases core,kiosk,mixed] [--counts 1000,10000,100000] [--repeat R]
//                               [--latency-ms 0,2] [--workers 1,2,4,8] [--verify on|off] [--summary FILE]
//   build/bench/inventory_bench --memory 150 [--stall-ms 10000] [--workers 1,8] [--summary FILE]
//
// With --memory N only the memory rows run (inventory_memory.h): N records of
// 4 MiB, the store stalled --stall-ms ms mid-run, on each worker count (1 and
// 8 unless --workers says otherwise).
//
// Every run is a fresh child process against a fresh MongoDB stand-in (TLS,
// SCRAM), so each starts from an empty store and a new heap; with
// --latency-ms the stand-in answers every data command that many ms late
// (each latency a row of its own), the way a replica set's majority writes
// wait on the network. Per latency and N:
//   - paired runs (R of them): the importer with the bare calls of each
//     record's twin under a second account, before or after the record in
//     turn (the second finds the store warm), timed apart. The
//     store's speed at each size and the machine's load fall on both alike,
//     which separate runs on a shared machine cannot promise; the rates and
//     the ratio come from these.
//   - with --workers, the importer alone on each worker count, R rounds
//     (inventory_workers.h): each count's rate over one worker's, and its
//     peak; the highest peak of the one-worker runs is also the row's.
//   - without, one importer run alone, for its peak memory.
//   - with --verify on, an import of the records, then -verify's check of
//     every document they wrote, each timed, on the most --workers (or one):
//     the check must find everything equal and take at most the import's
//     time.
// Before measuring, the importer and the bare loop each run on a few records
// with the store's command log on, and must send the same calls and leave the
// same documents; with --workers the importer does so again on the most
// workers, where the calls of different deployments may come in any order.
// Targets, read off the tables: importer/bare at least the case's ratio
// target (Core 0.85, kiosks 0.9, mixed 0.95), a peak that does not grow with
// N, more workers never slower than one, and at 2 ms of latency eight workers
// at least seven times as fast as one. With --summary every row is also
// appended to the benchmarks' one table (summary_rows.h).

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "child_process.h"
#include "inventory_case.h"
#include "inventory_loops.h"
#include "inventory_memory.h"
#include "inventory_workers.h"
#include "loop_launcher.h"
#include "summary_rows.h"

namespace {

using bench::LaunchedLoop;
using bench::LoopKind;
using bench::LoopResult;

using bench::InventoryCase;

constexpr std::size_t kCheckRecords = 25;

constexpr const char* kUsage =
    "usage: inventory_bench [--cases core,kiosk,mixed] [--counts N[,N...]] [--repeat R] [--latency-ms MS[,MS...]] "
    "[--workers W[,W...]] [--verify on|off] [--summary FILE]\n"
    "       inventory_bench --memory N [--stall-ms MS] [--workers W[,W...]] [--summary FILE]";

struct Options {
  std::vector<const InventoryCase*> cases = bench::AllCases();
  std::vector<std::size_t> counts = {1000, 5000};
  int repeat = 1;
  std::vector<int> latencies_ms = {0};
  // Worker counts of the importer runs on workers, ascending and starting
  // with the one worker they are measured against; none skips those runs.
  std::vector<std::size_t> workers;
  // Also a verification after an import, each timed (--verify on).
  bool verify = false;
  std::string summary_file;
  std::size_t memory_records = 0;  // the memory rows alone, on this many records
  int stall_ms = 10'000;
};

// A whole number, at least `least`.
Result<std::size_t> ParseCount(std::string_view text, std::size_t least = 1) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least) {
    return Fail(fmt::format("\"{}\" is not a whole number of at least {}", text, least));
  }
  return value;
}

// The pieces of a comma-separated list.
std::vector<std::string_view> SplitList(std::string_view value) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    pieces.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Fail(kUsage);
    const std::string& name = args[i];
    const std::string_view value = args[i + 1];
    if (name == "--repeat") {
      Result<std::size_t> repeat = ParseCount(value);
      if (!repeat) return Fail(repeat.error());
      options.repeat = static_cast<int>(*repeat);
    } else if (name == "--cases") {
      options.cases.clear();
      for (std::string_view case_name : SplitList(value)) {
        const InventoryCase* named = bench::CaseNamed(case_name);
        if (named == nullptr) return Fail(fmt::format("no case \"{}\": core, kiosk or mixed", case_name));
        options.cases.push_back(named);
      }
    } else if (name == "--counts") {
      options.counts.clear();
      for (std::string_view piece : SplitList(value)) {
        Result<std::size_t> count = ParseCount(piece);
        if (!count) return Fail(count.error());
        options.counts.push_back(*count);
      }
    } else if (name == "--latency-ms") {
      options.latencies_ms.clear();
      for (std::string_view piece : SplitList(value)) {
        Result<std::size_t> latency = ParseCount(piece, 0);
        if (!latency || *latency > 1000) return Fail(fmt::format("\"{}\" is not a latency of 0 to 1000 ms", piece));
        options.latencies_ms.push_back(static_cast<int>(*latency));
      }
    } else if (name == "--workers") {
      options.workers = {1};
      for (std::string_view piece : SplitList(value)) {
        Result<std::size_t> workers = ParseCount(piece);
        if (!workers || *workers > 256) return Fail(fmt::format("\"{}\" is not a count of 1 to 256 workers", piece));
        options.workers.push_back(*workers);
      }
      std::ranges::sort(options.workers);
      options.workers.erase(std::unique(options.workers.begin(), options.workers.end()), options.workers.end());
    } else if (name == "--memory") {
      Result<std::size_t> records = ParseCount(value);
      if (!records) return Fail(records.error());
      options.memory_records = *records;
    } else if (name == "--stall-ms") {
      Result<std::size_t> stall = ParseCount(value, 0);
      if (!stall || *stall > 600'000) return Fail(fmt::format("\"{}\" is not a stall of 0 to 600000 ms", value));
      options.stall_ms = static_cast<int>(*stall);
    } else if (name == "--verify") {
      if (value != "on" && value != "off") return Fail(kUsage);
      options.verify = value == "on";
    } else if (name == "--summary") {
      options.summary_file = std::string(value);
    } else {
      return Fail(kUsage);
    }
  }
  return options;
}

// The first line where two listings differ, or "" when they are the same.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string left = i < a.size() ? a[i] : "(nothing)";
    const std::string right = i < b.size() ? b[i] : "(nothing)";
    if (left != right) return fmt::format("line {}:\n  importer: {}\n  bare:     {}", i + 1, left, right);
  }
  return "";
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::ranges::sort(lines);
  return lines;
}

// Both loops on a few records: the bare loop is only a fair floor if it sends
// what the importer sends. On `workers` workers the importer must send the
// same calls again, in whatever order the deployments' records interleave,
// and leave the same documents.
Status CheckSameCalls(const InventoryCase& inventory_case, std::size_t workers, const std::string& work_dir) {
  const std::string root = fmt::format("{}/check-{}", work_dir, inventory_case.name());
  if (Status written = inventory_case.WriteBackup(root, kCheckRecords); !written) return written;
  Result<LaunchedLoop> importer = bench::LaunchLoop({.inventory_case = inventory_case,
                                                     .kind = LoopKind::kImporter,
                                                     .root = root,
                                                     .count = kCheckRecords,
                                                     .work_dir = work_dir,
                                                     .record_calls = true});
  if (!importer) return Fail(importer.error());
  Result<LaunchedLoop> bare = bench::LaunchLoop({.inventory_case = inventory_case,
                                                 .kind = LoopKind::kBare,
                                                 .root = root,
                                                 .count = kCheckRecords,
                                                 .work_dir = work_dir,
                                                 .record_calls = true});
  if (!bare) return Fail(bare.error());
  if (std::string diff = FirstDifference(importer->calls, bare->calls); !diff.empty()) {
    return Fail("the loops send different calls, " + diff);
  }
  if (std::string diff = FirstDifference(importer->documents, bare->documents); !diff.empty()) {
    return Fail("the loops store different documents, " + diff);
  }
  std::printf("%s check: both loops send the same %zu calls and store the same %zu documents for %zu records\n",
              std::string(inventory_case.name()).c_str(), importer->calls.size(), importer->documents.size(),
              kCheckRecords);
  if (workers <= 1) return {};
  Result<LaunchedLoop> on_workers = bench::LaunchLoop({.inventory_case = inventory_case,
                                                       .kind = LoopKind::kImporter,
                                                       .root = root,
                                                       .count = kCheckRecords,
                                                       .work_dir = work_dir,
                                                       .workers = workers,
                                                       .record_calls = true});
  if (!on_workers) return Fail(on_workers.error());
  // Each worker's connection is checked with a ping as the workers start,
  // beside the one that connecting the run's client sends; the records' own
  // calls are the rest.
  const auto without_pings = [](std::vector<std::string> calls) {
    std::erase(calls, std::string(R"({"database":"admin","operation":"ping"})"));
    return Sorted(std::move(calls));
  };
  if (std::string diff = FirstDifference(without_pings(on_workers->calls), without_pings(bare->calls));
      !diff.empty()) {
    return Fail(fmt::format("on {} workers the importer sends other calls (sorted), {}", workers, diff));
  }
  if (std::string diff = FirstDifference(Sorted(on_workers->documents), Sorted(bare->documents)); !diff.empty()) {
    return Fail(fmt::format("on {} workers the importer stores other documents (sorted), {}", workers, diff));
  }
  std::printf("%s check: on %zu workers the importer sends the same calls and stores the same documents\n",
              std::string(inventory_case.name()).c_str(), workers);
  return {};
}

// Sums of the runs at one latency and N.
struct Row {
  int latency_ms = 0;
  std::size_t count = 0;
  std::size_t paired_records = 0;
  bench::Timing importer;  // from the paired runs
  bench::Timing bare;
  // The importer alone on one worker: its run's peak, or with worker counts
  // asked for, the highest of its runs on one worker.
  std::int64_t peak_kib = 0;
  std::int64_t growth_kib = 0;  // the most a peak rose above the resident size at the start

  double Ratio() const {
    const double bare_rate = bare.RecordsPerSecond(paired_records);
    return bare_rate > 0 ? importer.RecordsPerSecond(paired_records) / bare_rate : 0;
  }
};

// What one latency and N came to: the row, and the runs on workers when
// worker counts were asked for.
struct Measured {
  Row row;
  std::optional<bench::WorkersRow> on_workers;
};

// The backup of `count` records is written once and serves every latency.
// The runs on workers include the importer alone on one worker, the very
// launch a run alone would be, so with worker counts asked for they give the
// row its peak instead of one more run.
Result<Measured> Measure(const InventoryCase& inventory_case, std::size_t count, int latency_ms,
                         const Options& options, const std::string& root, const std::string& work_dir) {
  std::printf("%s:\n", inventory_case.Subject(count, latency_ms).c_str());
  const bench::LoopLaunch loop{.inventory_case = inventory_case,
                               .kind = LoopKind::kPaired,
                               .root = root,
                               .count = count,
                               .work_dir = work_dir,
                               .latency_ms = latency_ms};
  Row row{.latency_ms = latency_ms, .count = count};
  for (int r = 0; r < options.repeat; ++r) {
    if (bench::Interrupted()) return Fail("interrupted");
    Result<LaunchedLoop> paired = bench::LaunchLoop(loop);
    if (!paired) return Fail(paired.error());
    const LoopResult& result = paired->result;
    bench::PrintRun("paired importer", count, result.importer);
    bench::PrintRun("paired bare", count, result.bare);
    std::fflush(stdout);
    row.paired_records += count;
    row.importer += result.importer;
    row.bare += result.bare;
  }
  if (bench::Interrupted()) return Fail("interrupted");
  if (!options.workers.empty()) {
    Result<bench::WorkersRow> on_workers = bench::MeasureWorkers(inventory_case, count, latency_ms, options.workers,
                                                                 options.repeat, root, work_dir);
    if (!on_workers) return FailWrap("on workers", on_workers.error());
    const bench::WorkerFigures& one_worker = on_workers->figures.front();
    row.peak_kib = one_worker.peak_kib;
    row.growth_kib = one_worker.growth_kib;
    return Measured{.row = row, .on_workers = std::move(*on_workers)};
  }
  bench::LoopLaunch alone_loop = loop;
  alone_loop.kind = LoopKind::kImporter;
  Result<LaunchedLoop> alone = bench::LaunchLoop(alone_loop);
  if (!alone) return Fail(alone.error());
  bench::PrintRun("importer alone", count, alone->result.importer);
  row.peak_kib = alone->result.peak_kib;
  row.growth_kib = alone->result.peak_kib - alone->result.rss_before_kib;
  return Measured{.row = row};
}

// `on_workers`: the peaks are the one-worker runs' rather than a run alone's.
void PrintTable(const InventoryCase& inventory_case, const std::vector<Row>& rows, bool on_workers) {
  const double target = inventory_case.ratio_target();
  std::printf("\n%s (%s)\n%7s  %8s  %14s  %10s  %6s   %12s  %11s  %9s  %12s  %10s\n",
              std::string(inventory_case.name()).c_str(), inventory_case.product_types().c_str(), "latency", "N",
              "importer rec/s", "bare rec/s", "ratio", "importer CPU", "bare CPU", "CPU ratio", "importer peak",
              "growth");
  std::printf("%7s  %8s  %14s  %10s  %6s   %12s  %11s  %9s  %12s  %10s\n", "ms", "", "", "", "", "us/rec", "us/rec",
              "", "MiB", "MiB");
  for (const Row& row : rows) {
    const std::size_t n = row.paired_records;
    const double cpu_ratio = row.importer.cpu_seconds > 0 ? row.bare.cpu_seconds / row.importer.cpu_seconds : 0;
    std::printf("%7d  %8zu  %14.0f  %10.0f  %6.3f%s  %12.0f  %11.0f  %9.3f  %12.1f  %10.1f\n", row.latency_ms, row.count,
                row.importer.RecordsPerSecond(n), row.bare.RecordsPerSecond(n), row.Ratio(),
                row.Ratio() >= target ? " " : "*", row.importer.CpuMicrosPerRecord(n),
                row.bare.CpuMicrosPerRecord(n), cpu_ratio, static_cast<double>(row.peak_kib) / 1024,
                static_cast<double>(row.growth_kib) / 1024);
  }
  std::printf(
      "rates and CPU: the paired runs, summed over the repeats; ratio = importer rec/s / bare rec/s\n"
      "(* below the %.2f target); CPU ratio = bare CPU / importer CPU, this side's processor time alone.\n"
      "peak: %s, resident high-water mark\n"
      "during the import; growth: the most a peak rose above the resident size when the import started.\n",
      target, on_workers ? "the highest of the importer's runs on 1 worker (below)" : "the importer run alone");
}

// The row in the benchmarks' one table.
Status AppendSummary(const InventoryCase& inventory_case, const Row& row, const std::string& summary_file) {
  return bench::AppendSummaryRow(
      summary_file, {.phase = "inventory",
                     .subject = inventory_case.Subject(row.count, row.latency_ms),
                     .tool = "importer",
                     .contender = "bare libmongoc loop (rec/s ratio)",
                     .ratio = row.Ratio(),
                     .target = inventory_case.ratio_target(),
                     .peak_mib = static_cast<double>(row.peak_kib) / 1024});
}

// An import of the records, then -verify's check of them, on `workers`
// workers and connections each: the verification may take at most the
// import's time.
Status MeasureVerify(const InventoryCase& inventory_case, std::size_t count, int latency_ms, std::size_t workers,
                     const std::string& root, const std::string& work_dir, const std::string& summary_file) {
  Result<LaunchedLoop> loop = bench::LaunchLoop({.inventory_case = inventory_case,
                                                 .kind = LoopKind::kVerify,
                                                 .root = root,
                                                 .count = count,
                                                 .work_dir = work_dir,
                                                 .latency_ms = latency_ms,
                                                 .workers = workers});
  if (!loop) return Fail(loop.error());
  const LoopResult& result = loop->result;
  bench::PrintRun("import", count, result.importer);
  bench::PrintRun("verify", count, result.verify);
  const double ratio = result.verify.seconds > 0 ? result.importer.seconds / result.verify.seconds : 0;
  std::printf("  verify takes %.3f of the import's time\n", ratio > 0 ? 1 / ratio : 0);
  return bench::AppendSummaryRow(summary_file, {.phase = "inventory verify",
                                                .subject = inventory_case.Subject(count, latency_ms),
                                                .tool = fmt::format("-verify, {} worker(s)", workers),
                                                .contender = "the import (time ratio)",
                                                .ratio = ratio,
                                                .target = 1.0,
                                                .peak_mib = static_cast<double>(result.peak_kib) / 1024});
}

// One case: the same-calls check, then every N at every latency; the table
// of what was measured.
int RunCase(const InventoryCase& inventory_case, const Options& options, const std::string& work_dir) {
  const std::string name(inventory_case.name());
  const std::size_t most_workers = options.workers.empty() ? 1 : options.workers.back();
  if (Status checked = CheckSameCalls(inventory_case, most_workers, work_dir); !checked) {
    std::fprintf(stderr, "%s check failed: %s\n", name.c_str(), checked.error().message().c_str());
    return 1;
  }
  int status = 0;
  std::vector<Row> rows;
  std::vector<bench::WorkersRow> workers_rows;
  for (const std::size_t count : options.counts) {
    const std::string root = fmt::format("{}/backup-{}-{}", work_dir, name, count);
    const auto started = std::chrono::steady_clock::now();
    if (Status written = inventory_case.WriteBackup(root, count); !written) {
      std::fprintf(stderr, "%s N=%zu: %s\n", name.c_str(), count, written.error().message().c_str());
      status = 1;
      break;
    }
    std::printf("%s N=%zu: backup of %.1f MiB written in %.1f s\n", name.c_str(), count,
                static_cast<double>(std::filesystem::file_size(root + "/data/instance.json")) / (1 << 20),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    for (const int latency_ms : options.latencies_ms) {
      Result<Measured> measured = Measure(inventory_case, count, latency_ms, options, root, work_dir);
      if (!measured) {
        std::fprintf(stderr, "%s failed: %s\n", inventory_case.Subject(count, latency_ms).c_str(),
                     measured.error().message().c_str());
        status = 1;
        break;
      }
      rows.push_back(measured->row);
      if (Status appended = AppendSummary(inventory_case, measured->row, options.summary_file); !appended) {
        std::fprintf(stderr, "%s\n", appended.error().message().c_str());
        status = 1;
      }
      if (options.verify) {
        const std::size_t workers = options.workers.empty() ? 1 : options.workers.back();
        if (Status verified =
                MeasureVerify(inventory_case, count, latency_ms, workers, root, work_dir, options.summary_file);
            !verified) {
          std::fprintf(stderr, "%s verify: %s\n", inventory_case.Subject(count, latency_ms).c_str(),
                       verified.error().message().c_str());
          status = 1;
        }
      }
      if (!measured->on_workers) continue;
      workers_rows.push_back(*measured->on_workers);
      if (Status appended = bench::AppendWorkersSummary(inventory_case, *measured->on_workers, options.summary_file);
          !appended) {
        std::fprintf(stderr, "%s\n", appended.error().message().c_str());
        status = 1;
      }
    }
    std::filesystem::remove_all(root);
    if (status != 0) break;
  }
  if (!rows.empty()) PrintTable(inventory_case, rows, !options.workers.empty());
  if (!workers_rows.empty()) bench::PrintWorkersTable(inventory_case, workers_rows);
  return status;
}

int RunMemoryRows(const Options& options, const std::string& work_dir) {
  const std::vector<std::size_t> workers = options.workers.empty() ? std::vector<std::size_t>{1, 8} : options.workers;
  Result<bench::MemoryRows> rows = bench::MeasureMemory(options.memory_records, workers, options.stall_ms, work_dir);
  if (!rows) {
    std::fprintf(stderr, "memory rows failed: %s\n", rows.error().message().c_str());
    return 1;
  }
  bench::PrintMemoryTable(*rows);
  if (Status appended = bench::AppendMemorySummary(*rows, options.summary_file); !appended) {
    std::fprintf(stderr, "%s\n", appended.error().message().c_str());
    return 1;
  }
  return 0;
}

int RunBenchmark(const Options& options) {
  std::string work_dir = (std::filesystem::temp_directory_path() / "vx8-inventory-bench-XXXXXX").string();
  if (::mkdtemp(work_dir.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  int status = 0;
  if (options.memory_records > 0) {
    status = RunMemoryRows(options, work_dir);
  } else {
    for (const InventoryCase* inventory_case : options.cases) {
      if (status != 0 || bench::Interrupted()) break;
      status = RunCase(*inventory_case, options, work_dir);
    }
  }
  std::filesystem::remove_all(work_dir);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (bench::IsLoopChild(args)) return bench::RunLoopChild(args);
  Result<Options> options = ParseOptions(args);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().message().c_str());
    return 2;
  }
  bench::UnwindOnInterrupt();
  return RunBenchmark(*options);
}
