// Uploading vpack files to the object store through the console's front:
// the tool's uploader against boto3's upload_file (5 MiB parts, 5 in flight)
// and curl's single PUT per file, on a set of many small files and a set of a
// few large ones.
//
//   build/bench/upload_bench [--small N,KiB] [--large N,MiB] [--repeat R] [--summary FILE]
//                            [--threshold-mib T] [--part-mib P] [--in-flight K]
//
// The last three change the uploader's settings from its defaults, to
// measure others (the table of bench/README.md).
//
// One object store (moto behind the console stand-in, on free loopback
// ports) serves the whole run. Each upload of a set is a fresh child process
// measured from outside (wall time, processor time, peak memory, and the
// processor time the store's two processes spent meanwhile); after one
// unmeasured round, the contenders take turns within each round, in an order
// that changes from round to round (RoundOrder), so the machine's load and
// the store's leftover work fall on all alike, and the table shows the
// median of R rounds. Targets, read off the table: the uploader's
// throughput at least boto3's on both sets and at least 0.8 of curl's on the
// large files, and a peak that does not grow with the file size. With
// --summary these comparisons are also rows of the benchmarks' one table
// (summary_rows.h).

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "object_store.h"
#include "scratch_dir.h"
#include "upload_contenders.h"
#include "upload_files.h"
#include "child_process.h"
#include "summary_rows.h"

namespace {

using bench::Contender;
using bench::ProcessCost;
using bench::UploadSet;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kUsage =
    "usage: upload_bench [--small N,KiB] [--large N,MiB] [--repeat R] [--summary FILE] [--threshold-mib T] "
    "[--part-mib P] [--in-flight K]";

struct SetShape {
  std::size_t count;
  std::uint64_t size;
};

struct Options {
  SetShape small{2000, 20 * kKiB};
  SetShape large{2, 300 * kMiB};
  int repeat = 3;
  std::string summary_file;
  awss3::UploaderOptions uploader;
};

Result<std::uint64_t> ParsePositive(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) {
    return Fail(fmt::format("\"{}\" is not a positive whole number", text));
  }
  return value;
}

Result<SetShape> ParseShape(std::string_view text, std::uint64_t unit) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return Fail(fmt::format("\"{}\" is not COUNT,SIZE", text));
  auto count = ParsePositive(text.substr(0, comma));
  if (!count) return Fail(count.error());
  auto size = ParsePositive(text.substr(comma + 1));
  if (!size) return Fail(size.error());
  return SetShape{static_cast<std::size_t>(*count), *size * unit};
}

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Fail(kUsage);
    const std::string& value = args[i + 1];
    if (args[i] == "--small" || args[i] == "--large") {
      auto shape = ParseShape(value, args[i] == "--small" ? kKiB : kMiB);
      if (!shape) return Fail(shape.error());
      (args[i] == "--small" ? options.small : options.large) = *shape;
    } else if (args[i] == "--repeat") {
      auto repeat = ParsePositive(value);
      if (!repeat) return Fail(repeat.error());
      options.repeat = static_cast<int>(*repeat);
    } else if (args[i] == "--summary") {
      options.summary_file = value;
    } else if (args[i] == "--threshold-mib" || args[i] == "--part-mib" || args[i] == "--in-flight") {
      auto number = ParsePositive(value);
      if (!number) return Fail(number.error());
      if (args[i] == "--threshold-mib") options.uploader.multipart_threshold = *number * kMiB;
      if (args[i] == "--part-mib") options.uploader.part_size = static_cast<std::size_t>(*number * kMiB);
      if (args[i] == "--in-flight") options.uploader.parts_in_flight = static_cast<std::size_t>(*number);
    } else {
      return Fail(kUsage);
    }
  }
  return options;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Measured {
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  // What the store (moto and the stand-in) spent while the contender ran.
  std::vector<double> store_cpu_seconds;
  long peak_rss_kib = 0;

  void Add(const ProcessCost& cost, double store_cpu) {
    seconds.push_back(cost.seconds);
    cpu_seconds.push_back(cost.cpu_seconds);
    store_cpu_seconds.push_back(store_cpu);
    peak_rss_kib = std::max(peak_rss_kib, cost.peak_rss_kib);
  }
};

// The processor seconds the store's processes have used so far.
Result<double> StoreProcessorSeconds(const testsupport::ObjectStore& store) {
  double total = 0;
  for (const pid_t pid : store.process_ids()) {
    auto seconds = bench::ProcessorSeconds(pid);
    if (!seconds) return Fail(seconds.error());
    total += *seconds;
  }
  return total;
}

// The contenders' order in round `round`. The store is slower for some
// requests than others after what came just before (the objects a
// multipart upload leaves to be freed, its own growth), so no contender may
// always hold the same place: three rounds in a row put each contender
// first, second and last once, and the next three reverse which follows
// which.
std::vector<Contender> RoundOrder(int round) {
  std::vector<Contender> order = bench::AllContenders();
  if ((round / 3) % 2 == 1) std::reverse(order.begin(), order.end());
  const auto first = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(round) % order.size());
  std::rotate(order.begin(), order.begin() + first, order.end());
  return order;
}

std::string Describe(const SetShape& shape) {
  return shape.size >= kMiB ? fmt::format("{} x {} MiB", shape.count, shape.size / kMiB)
                            : fmt::format("{} x {} KiB", shape.count, shape.size / kKiB);
}

// The contenders the uploader has a throughput target against on a set:
// boto3 always, curl on large files.
struct Comparison {
  Contender contender;
  const char* label;  // as the table's line of targets names it
  double target;      // the least the uploader's throughput over the contender's should be
};

std::vector<Comparison> Comparisons(const SetShape& shape) {
  std::vector<Comparison> comparisons = {{Contender::kBoto3, "boto3", 1.0}};
  if (shape.size >= kMiB) comparisons.push_back({Contender::kCurl, "curl", 0.8});
  return comparisons;
}

// The uploader's throughput over `contender`'s: the contender's median time
// over the uploader's.
double UploaderOver(const std::map<Contender, Measured>& results, Contender contender) {
  return Median(results.at(contender).seconds) / Median(results.at(Contender::kUploader).seconds);
}

void PrintSet(const UploadSet& set, const SetShape& shape, const std::map<Contender, Measured>& results) {
  std::printf("\n%s (%s, %.0f MiB)\n", set.name.c_str(), Describe(shape).c_str(),
              static_cast<double>(set.bytes) / kMiB);
  std::printf("  %-12s %9s %9s %13s %8s %13s %13s\n", "contender", "seconds", "MiB/s", "vx8 relative", "CPU s",
              "store CPU s", "peak RSS MiB");
  for (Contender contender : bench::AllContenders()) {
    const Measured& measured = results.at(contender);
    const double seconds = Median(measured.seconds);
    std::printf("  %-12s %9.2f %9.1f %13.2f %8.2f %13.2f %13.1f\n", bench::ContenderName(contender).c_str(),
                seconds, static_cast<double>(set.bytes) / kMiB / seconds, UploaderOver(results, contender),
                Median(measured.cpu_seconds), Median(measured.store_cpu_seconds),
                static_cast<double>(measured.peak_rss_kib) / 1024);
  }
  std::printf("  targets: vx8 relative");
  const char* separator = "";
  for (const Comparison& c : Comparisons(shape)) {
    std::printf("%s to %s >= %g (%.2f)", separator, c.label, c.target, UploaderOver(results, c.contender));
    separator = ",";
  }
  std::printf("\n");
}

// The uploader's throughput over each contender's that has a target for the set.
Status AppendSummary(const std::string& summary_file, const UploadSet& set, const SetShape& shape,
                     const std::map<Contender, Measured>& results) {
  for (const Comparison& c : Comparisons(shape)) {
    const bench::SummaryRow row{
        .phase = "upload",
        .subject = fmt::format("{} set, {}", set.name, Describe(shape)),
        .tool = "vx8 uploader",
        .contender = fmt::format("{} (MiB/s ratio)", bench::ContenderName(c.contender)),
        .ratio = UploaderOver(results, c.contender),
        .target = c.target,
        .peak_mib = static_cast<double>(results.at(Contender::kUploader).peak_rss_kib) / 1024};
    if (Status appended = bench::AppendSummaryRow(summary_file, row); !appended) return appended;
  }
  return {};
}

int Run(const Options& options) {
  bench::UnwindOnInterrupt();
  std::printf(
      "upload benchmark: median of %d rounds after one unmeasured, contenders in turn, their order changing; "
      "uploader: multipart above %llu MiB, %llu MiB parts, %zu in flight; load average %s\n",
      options.repeat, static_cast<unsigned long long>(options.uploader.multipart_threshold / kMiB),
      static_cast<unsigned long long>(options.uploader.part_size / kMiB), options.uploader.parts_in_flight,
      LoadAverage().c_str());
  std::fflush(stdout);
  auto work = testsupport::ScratchDir::Create("upload-bench");
  if (!work) {
    std::fprintf(stderr, "upload_bench: %s\n", work.error().message().c_str());
    return 1;
  }
  std::vector<std::pair<UploadSet, SetShape>> sets;
  for (const auto& [name, shape] : {std::pair{"small", options.small}, std::pair{"large", options.large}}) {
    auto set = bench::GenerateUploadSet(name, (*work)->File(name), shape.count, shape.size);
    if (!set) {
      std::fprintf(stderr, "upload_bench: %s\n", set.error().message().c_str());
      return 1;
    }
    sets.emplace_back(std::move(*set), shape);
  }
  // The files just written go to disk now, not during the first rounds,
  // where the write-back would fall on whichever contender runs then.
  ::sync();
  auto store = testsupport::ObjectStore::Start();
  if (!store) {
    std::fprintf(stderr, "upload_bench: %s\n", store.error().message().c_str());
    return 1;
  }
  const bench::UploadTarget target{(*store)->endpoint(),      "znvantor-vpack",
                                   (*store)->region(),        (*store)->access_key_id(),
                                   (*store)->secret_access_key(), options.uploader};

  for (const auto& set_and_shape : sets) {
    const auto& set = set_and_shape.first;
    const auto& shape = set_and_shape.second;
    // One upload of the set, and the store's processor seconds during it.
    const auto upload = [&](Contender contender) -> std::optional<std::pair<ProcessCost, double>> {
      auto store_before = StoreProcessorSeconds(**store);
      auto cost = store_before ? bench::RunContender(contender, target, set, (*work)->path())
                               : Result<ProcessCost>(Fail(store_before.error()));
      auto store_after = cost ? StoreProcessorSeconds(**store) : Result<double>(Fail(cost.error()));
      if (!store_after) {
        std::fprintf(stderr, "upload_bench: %s, %s: %s\n", set.name.c_str(),
                     bench::ContenderName(contender).c_str(), store_after.error().message().c_str());
        return std::nullopt;
      }
      return std::pair{*cost, *store_after - *store_before};
    };
    // Unmeasured: each contender's first objects, the store's first large
    // requests and its growth to its working size fall on no measured round,
    // and every measured upload replaces objects of the same size.
    for (Contender contender : RoundOrder(0)) {
      if (!upload(contender)) return 1;
    }
    std::map<Contender, Measured> results;
    for (int round = 0; round < options.repeat; ++round) {
      for (Contender contender : RoundOrder(round)) {
        auto measured = upload(contender);
        if (!measured) return 1;
        const auto& [cost, store_cpu] = *measured;
        results[contender].Add(cost, store_cpu);
        std::fprintf(stderr, "  %s, round %d, %s: %.2f s, store CPU %.2f s\n", set.name.c_str(), round + 1,
                     bench::ContenderName(contender).c_str(), cost.seconds, store_cpu);
      }
    }
    PrintSet(set, shape, results);
    std::fflush(stdout);
    if (Status appended = AppendSummary(options.summary_file, set, shape, results); !appended) {
      std::fprintf(stderr, "upload_bench: %s\n", appended.error().message().c_str());
      return 1;
    }
  }
  std::printf("\nload average at the end %s\n", LoadAverage().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (bench::IsUploaderChild(args)) return bench::RunUploaderChild(args);
  auto options = ParseOptions(args);
  if (!options) {
    std::fprintf(stderr, "upload_bench: %s\n", options.error().message().c_str());
    return 2;
  }
  return Run(*options);
}
