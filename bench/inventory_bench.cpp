// Importing inventory records: the products importer with a product's
// importer against a bare libmongoc loop that sends the same calls, and the
// importer's peak memory, on generated backups of N records. The cases
// (inventory_case.h): Core service instances ("core") and QJ4 kiosks of a
// current target ("kiosk"), each with settings and a licence.
//
//   build/bench/inventory_bench [--cases core,kiosk] [--counts 1000,10000,100000] [--repeat R]
//
// Every run is a fresh child process against a fresh MongoDB stand-in (TLS,
// SCRAM), so each starts from an empty store and a new heap. Per N:
//   - paired runs (R of them): the importer with each record followed by the
//     bare calls of a twin record under a second account, timed apart. The
//     store's speed at each size and the machine's load fall on both alike,
//     which separate runs on a shared machine cannot promise; the rates and
//     the ratio come from these.
//   - one importer run alone, for its peak memory.
// Before measuring, the importer and the bare loop each run on a few records
// with the store's command log on, and must send the same calls and leave the
// same documents. Targets, read off the table: importer/bare at least the
// case's ratio target (Core 0.85, kiosks 0.9), and a peak that does not grow
// with N.

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "child_process.h"
#include "inventory_case.h"
#include "inventory_loops.h"
#include "loop_launcher.h"

namespace {

using bench::LaunchedLoop;
using bench::LoopKind;
using bench::LoopResult;

using bench::InventoryCase;

constexpr std::size_t kCheckRecords = 25;

struct Options {
  std::vector<const InventoryCase*> cases = bench::AllCases();
  std::vector<std::size_t> counts = {1000, 5000};
  int repeat = 1;
};

Result<std::size_t> ParseCount(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) {
    return Fail(fmt::format("\"{}\" is not a positive whole number", text));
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
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size() || (args[i] != "--counts" && args[i] != "--repeat" && args[i] != "--cases")) {
      return Fail("usage: inventory_bench [--cases core,kiosk] [--counts N[,N...]] [--repeat R]");
    }
    const std::string_view value = args[++i];
    if (args[i - 1] == "--repeat") {
      Result<std::size_t> repeat = ParseCount(value);
      if (!repeat) return Fail(repeat.error());
      options.repeat = static_cast<int>(*repeat);
    } else if (args[i - 1] == "--cases") {
      options.cases.clear();
      for (std::string_view name : SplitList(value)) {
        const InventoryCase* named = bench::CaseNamed(name);
        if (named == nullptr) return Fail(fmt::format("no case \"{}\": core or kiosk", name));
        options.cases.push_back(named);
      }
    } else {
      options.counts.clear();
      for (std::string_view piece : SplitList(value)) {
        Result<std::size_t> count = ParseCount(piece);
        if (!count) return Fail(count.error());
        options.counts.push_back(*count);
      }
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

// Both loops on a few records: the bare loop is only a fair floor if it sends
// what the importer sends.
Status CheckSameCalls(const InventoryCase& kind_of_record, const std::string& work_dir) {
  const std::string root = fmt::format("{}/check-{}", work_dir, kind_of_record.name());
  if (Status written = kind_of_record.WriteBackup(root, kCheckRecords); !written) return written;
  Result<LaunchedLoop> importer =
      bench::LaunchLoop(kind_of_record, LoopKind::kImporter, root, kCheckRecords, work_dir, true);
  if (!importer) return Fail(importer.error());
  Result<LaunchedLoop> bare = bench::LaunchLoop(kind_of_record, LoopKind::kBare, root, kCheckRecords, work_dir, true);
  if (!bare) return Fail(bare.error());
  if (std::string diff = FirstDifference(importer->calls, bare->calls); !diff.empty()) {
    return Fail("the loops send different calls, " + diff);
  }
  if (std::string diff = FirstDifference(importer->documents, bare->documents); !diff.empty()) {
    return Fail("the loops store different documents, " + diff);
  }
  std::printf("%s check: both loops send the same %zu calls and store the same %zu documents for %zu records\n",
              std::string(kind_of_record.name()).c_str(), importer->calls.size(), importer->documents.size(),
              kCheckRecords);
  return {};
}

// Sums of one N's runs.
struct Row {
  std::size_t count = 0;
  std::size_t paired_records = 0;
  bench::Timing importer;  // from the paired runs
  bench::Timing bare;
  std::int64_t peak_kib = 0;    // the importer run alone
  std::int64_t growth_kib = 0;  // its peak above its resident size at the start

  double Ratio() const {
    const double bare_rate = bare.RecordsPerSecond(paired_records);
    return bare_rate > 0 ? importer.RecordsPerSecond(paired_records) / bare_rate : 0;
  }
};

void Add(bench::Timing& sum, const bench::Timing& more) {
  sum.seconds += more.seconds;
  sum.cpu_seconds += more.cpu_seconds;
}

void PrintRun(std::string_view what, std::size_t records, const bench::Timing& timing) {
  std::printf("  %-14s %8.0f rec/s  %6.0f us CPU/rec  (%.2f s)\n", std::string(what).c_str(),
              timing.RecordsPerSecond(records), timing.CpuMicrosPerRecord(records), timing.seconds);
}

Result<Row> Measure(const InventoryCase& kind_of_record, std::size_t count, int repeat, const std::string& work_dir) {
  const std::string root = fmt::format("{}/backup-{}-{}", work_dir, kind_of_record.name(), count);
  const auto started = std::chrono::steady_clock::now();
  if (Status written = kind_of_record.WriteBackup(root, count); !written) return Fail(written.error());
  std::printf("%s N=%zu: backup of %.1f MiB written in %.1f s\n", std::string(kind_of_record.name()).c_str(), count,
              static_cast<double>(std::filesystem::file_size(root + "/data/instance.json")) / (1 << 20),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  Row row{.count = count};
  for (int r = 0; r < repeat; ++r) {
    if (bench::Interrupted()) return Fail("interrupted");
    Result<LaunchedLoop> paired = bench::LaunchLoop(kind_of_record, LoopKind::kPaired, root, count, work_dir, false);
    if (!paired) return Fail(paired.error());
    const LoopResult& result = paired->result;
    PrintRun("paired importer", count, result.importer);
    PrintRun("paired bare", count, result.bare);
    std::fflush(stdout);
    row.paired_records += count;
    Add(row.importer, result.importer);
    Add(row.bare, result.bare);
  }
  if (bench::Interrupted()) return Fail("interrupted");
  Result<LaunchedLoop> alone = bench::LaunchLoop(kind_of_record, LoopKind::kImporter, root, count, work_dir, false);
  if (!alone) return Fail(alone.error());
  PrintRun("importer alone", count, alone->result.importer);
  row.peak_kib = alone->result.peak_kib;
  row.growth_kib = alone->result.peak_kib - alone->result.rss_before_kib;
  std::filesystem::remove_all(root);
  return row;
}

void PrintTable(const InventoryCase& kind_of_record, const std::vector<Row>& rows) {
  const double target = kind_of_record.ratio_target();
  std::printf("\n%s (%s)\n%8s  %14s  %10s  %6s   %12s  %11s  %9s  %12s  %10s\n",
              std::string(kind_of_record.name()).c_str(), std::string(kind_of_record.product_type()).c_str(), "N",
              "importer rec/s", "bare rec/s", "ratio", "importer CPU", "bare CPU", "CPU ratio", "importer peak",
              "growth");
  std::printf("%8s  %14s  %10s  %6s   %12s  %11s  %9s  %12s  %10s\n", "", "", "", "", "us/rec", "us/rec", "", "MiB",
              "MiB");
  for (const Row& row : rows) {
    const std::size_t n = row.paired_records;
    const double cpu_ratio = row.importer.cpu_seconds > 0 ? row.bare.cpu_seconds / row.importer.cpu_seconds : 0;
    std::printf("%8zu  %14.0f  %10.0f  %6.3f%s  %12.0f  %11.0f  %9.3f  %12.1f  %10.1f\n", row.count,
                row.importer.RecordsPerSecond(n), row.bare.RecordsPerSecond(n), row.Ratio(),
                row.Ratio() >= target ? " " : "*", row.importer.CpuMicrosPerRecord(n),
                row.bare.CpuMicrosPerRecord(n), cpu_ratio, static_cast<double>(row.peak_kib) / 1024,
                static_cast<double>(row.growth_kib) / 1024);
  }
  std::printf(
      "rates and CPU: the paired runs, summed over the repeats; ratio = importer rec/s / bare rec/s\n"
      "(* below the %.2f target); CPU ratio = bare CPU / importer CPU, this side's processor time alone.\n"
      "peak: the importer run alone, resident high-water mark during the import; growth: peak above the\n"
      "resident size when the import started.\n",
      target);
}

// One case: the same-calls check, then every N; the table of what was measured.
int RunCase(const InventoryCase& kind_of_record, const Options& options, const std::string& work_dir) {
  if (Status checked = CheckSameCalls(kind_of_record, work_dir); !checked) {
    std::fprintf(stderr, "%s check failed: %s\n", std::string(kind_of_record.name()).c_str(),
                 checked.error().message().c_str());
    return 1;
  }
  int status = 0;
  std::vector<Row> rows;
  for (const std::size_t count : options.counts) {
    Result<Row> row = Measure(kind_of_record, count, options.repeat, work_dir);
    if (!row) {
      std::fprintf(stderr, "%s N=%zu failed: %s\n", std::string(kind_of_record.name()).c_str(), count,
                   row.error().message().c_str());
      status = 1;
      break;
    }
    rows.push_back(*row);
  }
  if (!rows.empty()) PrintTable(kind_of_record, rows);
  return status;
}

int RunBenchmark(const Options& options) {
  std::string work_dir = (std::filesystem::temp_directory_path() / "vx8-inventory-bench-XXXXXX").string();
  if (::mkdtemp(work_dir.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  int status = 0;
  for (const InventoryCase* kind_of_record : options.cases) {
    if (status != 0 || bench::Interrupted()) break;
    status = RunCase(*kind_of_record, options, work_dir);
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
