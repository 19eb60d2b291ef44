#include "inventory_loops.h"

#include <time.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/awss3/client.h"
#include "logger/logger.h"
#include "peak_memory.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/run/instance_worker_crew.h"
#include "vx8importer/run/product_importer_registry.h"
#include "vx8importer/verify/inventory_verification.h"

namespace bench {
namespace {

// The paired loop's twins: the same records under a second account, with
// identifiers of their own.
constexpr std::string_view kTwinAccountId = "5f5e0f00000000000000b008";
constexpr unsigned kTwinFleet = 1;

// The importers of a run on a current target.
constexpr vx8importer::TargetGeneration kGeneration = vx8importer::TargetGeneration::kFrom2508;

// Documents are built this many records at a time, outside the timed part,
// so the bare loop stays small in memory at any N.
constexpr std::size_t kBareBatch = 1000;

double CpuSeconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sums the wall time and the processor time on `cpu_clock` (the process's or
// the calling thread's) of the spans between Start and Stop.
class Stopwatch {
 public:
  explicit Stopwatch(clockid_t cpu_clock) : cpu_clock_(cpu_clock) {}

  void Start() {
    wall_start_ = std::chrono::steady_clock::now();
    cpu_start_ = CpuSeconds(cpu_clock_);
  }
  void Stop() {
    total_.cpu_seconds += CpuSeconds(cpu_clock_) - cpu_start_;
    total_.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
  }
  const Timing& total() const { return total_; }

 private:
  clockid_t cpu_clock_;
  std::chrono::steady_clock::time_point wall_start_;
  double cpu_start_ = 0;
  Timing total_;
};

// Memory is read around the loop alone: the peak restarts after connecting.
class MemoryWatch {
 public:
  MemoryWatch() : rss_before_kib_(ReadMemory().rss_kib) { RestartPeakMemory(); }
  void Fill(LoopResult& result) const {
    result.rss_before_kib = rss_before_kib_;
    result.peak_kib = ReadMemory().peak_kib;
  }

 private:
  std::int64_t rss_before_kib_;
};

Result<LoopResult> RunBare(const InventoryCase& inventory_case, const mongodb::Client& client, std::size_t count) {
  const std::unique_ptr<BareCalls> calls = inventory_case.OpenBareCalls(client);
  const MemoryWatch memory;
  Stopwatch sending(CLOCK_PROCESS_CPUTIME_ID);
  std::vector<std::unique_ptr<BareRecord>> batch;
  for (std::size_t first = 0; first < count; first += kBareBatch) {
    batch.clear();
    for (std::size_t index = first; index < std::min(count, first + kBareBatch); ++index) {
      Result<std::unique_ptr<BareRecord>> record = calls->Prepare(index, 0, kRootAccountId);
      if (!record) return FailWrap(fmt::format("bare loop, record {}", index), record.error());
      batch.push_back(std::move(*record));
    }
    sending.Start();
    for (const std::unique_ptr<BareRecord>& record : batch) {
      if (Status sent = record->Send(); !sent) {
        return FailWrap(fmt::format("bare loop, records from {}", first), sent.error());
      }
    }
    sending.Stop();
  }
  LoopResult result{.records = count, .bare = sending.total()};
  memory.Fill(result);
  return result;
}

// The twins of the paired loop: beside each record the importers hand on, the
// bare calls of the same record under a second account, whatever its kind.
// Their processor time is the calling thread's alone: the importer's reading
// thread keeps reading and preparing records while a twin is sent, and that
// work is the importer's.
class Twins {
 public:
  explicit Twins(std::unique_ptr<BareCalls> calls) : calls_(std::move(calls)) {}

  Status SendNext() {
    aside_.Start();
    Result<std::unique_ptr<BareRecord>> twin = calls_->Prepare(records_++, kTwinFleet, kTwinAccountId);
    if (!twin) return Fail(twin.error());
    bare_.Start();
    Status sent = (*twin)->Send();
    bare_.Stop();
    twin->reset();  // freed on neither side's time, as the bare loop frees its batches
    aside_.Stop();
    return sent;
  }

  // Whether the next twin reaches the store before its record. The second of
  // the two finds the store warm from the same kind of calls, so the order
  // alternates: by the parity of the twin's index's one-bits, which gives
  // every kind of a mixed inventory (kinds in turn) both orders equally
  // often. In a fixed order, that alone moved the mixed ratio at N = 10,000
  // from 0.92 (twins after) to 1.06 (twins first), a round each.
  bool NextGoesFirst() const { return std::popcount(records_) % 2 == 1; }

  std::size_t records() const { return records_; }
  // Everything spent on the twins, building included: not the importers'.
  const Timing& aside() const { return aside_.total(); }
  const Timing& bare() const { return bare_.total(); }

 private:
  std::unique_ptr<BareCalls> calls_;
  std::size_t records_ = 0;
  Stopwatch aside_{CLOCK_THREAD_CPUTIME_ID};
  Stopwatch bare_{CLOCK_THREAD_CPUTIME_ID};
};

// Stands where a product's importer is registered: hands each record on,
// and has its twin sent before or after it.
class PairedImporter : public vx8importer::ProductImporter {
 public:
  PairedImporter(std::unique_ptr<vx8importer::ProductImporter> importer, Twins& twins)
      : importer_(std::move(importer)), twins_(twins) {}

  std::shared_ptr<vx8importer::PreparedRecord> Prepare(vx8importer::RecordKind kind,
                                                      const vx8importer::InventoryRecord& record) const override {
    return importer_->Prepare(kind, record);
  }
  Result<vx8importer::RecordOutcome> Import(vx8importer::PreparedRecord& prepared) override {
    return WithTwin([&] { return importer_->Import(prepared); });
  }
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string& folder,
                                                vx8importer::ProgressMeter& progress) override {
    return importer_->ImportVpack(folder, progress);
  }

 private:
  template <typename Import>
  Result<vx8importer::RecordOutcome> WithTwin(const Import& import) {
    if (twins_.NextGoesFirst()) {
      if (Status sent = twins_.SendNext(); !sent) return Fail(sent.error());
      return import();
    }
    Result<vx8importer::RecordOutcome> imported = import();
    if (!imported) return imported;
    if (Status sent = twins_.SendNext(); !sent) return Fail(sent.error());
    return imported;
  }

  std::unique_ptr<vx8importer::ProductImporter> importer_;
  Twins& twins_;
};

// The products importer with every product importer a run on a current
// target registers, streaming the backup's "instance.json" as a run does;
// `paired` follows every record with its twin's bare calls. With more than
// one worker the records go to workers built as a run builds them.
// The verification of the records just imported, as -verify checks them;
// every record's documents must be found equal, or the loop fails.
Result<Timing> VerifyImported(const mongodb::Client& client, const std::string& root, std::size_t count,
                              const awss3::Client& s3, std::size_t workers) {
  const std::string root_account_id(kRootAccountId);
  const vx8importer::ProductImporterDependencies dependencies{
      .root_account_id = root_account_id, .mongo = client, .s3 = s3, .pass = vx8importer::Pass::kVerify};
  const vx8importer::ProductImporters importers =
      vx8importer::MakeProductImporters(vx8importer::ProductImporterTable(), kGeneration, dependencies);
  vx8importer::VerifySummary summary;
  Stopwatch verifying(CLOCK_PROCESS_CPUTIME_ID);
  verifying.Start();
  // Its workers are made as -verify makes them, before the first record.
  auto crew = vx8importer::InstanceWorkerCrew::Start(workers, client);
  if (!crew) return FailWrap("verification workers", crew.error());
  Status verified = vx8importer::VerifyInventoryFile(root + "/data/instance.json", vx8importer::RecordKind::kInstance,
                                                     importers, client, *crew, std::chrono::system_clock::now(),
                                                     summary.products);
  verifying.Stop();
  if (!verified) return FailWrap("verify loop", verified.error());
  std::uint64_t records_verified = 0;
  for (const auto& [type, product] : summary.products) {
    if (!product.instances.all_equal() || product.failed > 0) {
      return Fail(fmt::format("verify loop: {} records of {} not found equal", product.instances.missing() +
                                  product.instances.different() + product.failed, type));
    }
    records_verified += product.instances.verified();
  }
  if (records_verified < count) {
    return Fail(fmt::format("verify loop: {} documents verified for {} records", records_verified, count));
  }
  return verifying.total();
}

Result<LoopResult> RunImporter(const InventoryCase& inventory_case, const mongodb::Client& client,
                               const std::string& root, std::size_t count, bool paired, std::size_t workers,
                               bool verify) {
  (void)logger::Initialize();
  // Only vpack uploads reach the object store; records never do, so this
  // client is never used and points nowhere.
  Result<awss3::Client> s3 = awss3::NewAWSS3Client("http://127.0.0.1:9", "bench", "unused", "us-east-1");
  if (!s3) return Fail(s3.error());
  vx8importer::ProductsImporter importer = vx8importer::NewProductsImporter(root);
  const std::string root_account_id(kRootAccountId);
  const vx8importer::ProductImporterDependencies dependencies{
      .root_account_id = root_account_id, .mongo = client, .s3 = *s3};
  std::optional<Twins> twins;
  if (paired) twins.emplace(inventory_case.OpenBareCalls(client));
  for (auto& [product_type, product] :
       vx8importer::MakeProductImporters(vx8importer::ProductImporterTable(), kGeneration, dependencies)) {
    if (twins) product = std::make_unique<PairedImporter>(std::move(product), *twins);
    importer.RegisterImporter(product_type, std::move(product));
  }
  auto crew = vx8importer::InstanceWorkerCrew::Start(workers, client);
  if (!crew) return FailWrap("instance workers", crew.error());
  if (!crew->empty()) {
    importer.SetInstanceWorkers(crew->TakeThreads(),
                                crew->Importers(vx8importer::ProductImporterTable(), kGeneration, dependencies));
  }

  const MemoryWatch memory;
  Stopwatch importing(CLOCK_PROCESS_CPUTIME_ID);
  importing.Start();
  Status imported = importer.ImportInstances();
  importing.Stop();
  if (!imported) return FailWrap("importer loop", imported.error());

  LoopResult result{.records = count, .importer = importing.total()};
  if (verify) {
    Result<Timing> verified = VerifyImported(client, root, count, *s3, workers);
    if (!verified) return Fail(verified.error());
    result.verify = *verified;
  }
  if (twins) {
    if (twins->records() != count) {
      return Fail(fmt::format("paired loop: the importers handed on {} records, expected {}", twins->records(), count));
    }
    result.importer -= twins->aside();
    result.bare = twins->bare();
  }
  memory.Fill(result);
  return result;
}

}  // namespace

void PrintRun(std::string_view label, std::size_t records, const Timing& timing) {
  fmt::print("  {:<15} {:8.0f} rec/s  {:6.0f} us CPU/rec  ({:.2f} s)\n", label, timing.RecordsPerSecond(records),
             timing.CpuMicrosPerRecord(records), timing.seconds);
}

std::string_view LoopName(LoopKind kind) {
  switch (kind) {
    case LoopKind::kImporter: return "importer";
    case LoopKind::kBare: return "bare";
    case LoopKind::kPaired: return "paired";
    case LoopKind::kVerify: return "verify";
  }
  return "";
}

std::optional<LoopKind> ParseLoopName(std::string_view name) {
  for (LoopKind kind : {LoopKind::kImporter, LoopKind::kBare, LoopKind::kPaired, LoopKind::kVerify}) {
    if (LoopName(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string FormatLoopResult(const LoopResult& result) {
  return fmt::format(
      "records={}\nimporter_seconds={:.9f}\nimporter_cpu_seconds={:.9f}\nbare_seconds={:.9f}\n"
      "bare_cpu_seconds={:.9f}\nverify_seconds={:.9f}\nverify_cpu_seconds={:.9f}\nrss_before_kib={}\npeak_kib={}\n",
      result.records, result.importer.seconds, result.importer.cpu_seconds, result.bare.seconds,
      result.bare.cpu_seconds, result.verify.seconds, result.verify.cpu_seconds, result.rss_before_kib,
      result.peak_kib);
}

Result<LoopResult> ParseLoopResult(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
      values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
  }
  auto read = [&](const char* key, auto& out) -> Status {
    const auto found = values.find(key);
    if (found == values.end()) return Fail(fmt::format("loop result: \"{}\" is missing", key));
    const std::string& value = found->second;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (error != std::errc() || end != value.data() + value.size()) {
      return Fail(fmt::format("loop result: \"{}\" is not a number: {}", key, value));
    }
    return {};
  };
  LoopResult result;
  for (Status s : {read("records", result.records), read("importer_seconds", result.importer.seconds),
                   read("importer_cpu_seconds", result.importer.cpu_seconds),
                   read("bare_seconds", result.bare.seconds), read("bare_cpu_seconds", result.bare.cpu_seconds),
                   read("verify_seconds", result.verify.seconds),
                   read("verify_cpu_seconds", result.verify.cpu_seconds),
                   read("rss_before_kib", result.rss_before_kib), read("peak_kib", result.peak_kib)}) {
    if (!s) return Fail(s.error());
  }
  return result;
}

Result<LoopResult> RunLoop(const InventoryCase& inventory_case, LoopKind kind, const mongodb::Client& client,
                           const std::string& root, std::size_t count, std::size_t workers) {
  // Twins are sent one after each record, on one thread: pairing compares
  // two streams of calls in step, which records spread over workers are not.
  if (workers > 1 && kind != LoopKind::kImporter && kind != LoopKind::kVerify) {
    return Fail(fmt::format("the {} loop runs on one worker", LoopName(kind)));
  }
  Result<LoopResult> result =
      kind == LoopKind::kBare
          ? RunBare(inventory_case, client, count)
          : RunImporter(inventory_case, client, root, count, kind == LoopKind::kPaired, workers,
                        kind == LoopKind::kVerify);
  if (!result) return result;
  const std::size_t fleets = kind == LoopKind::kPaired ? 2 : 1;
  if (Status stored = inventory_case.CheckStored(client, count, fleets); !stored) return Fail(stored.error());
  return result;
}

}  // namespace bench
