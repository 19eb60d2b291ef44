// Streaming an inventory file through the products importer: throughput, and
// peak memory that must not grow with the file (a line buffer as large as the
// longest line and the current record are all that is held).
//
//   build/bench/products_stream_bench
//
// Read `peak_rss_MiB` across the file sizes: it is the process's high-water
// mark, so a flat stream shows the same figure for 16 MiB and for 256 MiB.

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "vx8importer/inventory/products_importer.h"

namespace {

// Counts the keys of the records it is handed.
class CountingImporter : public vx8importer::ProductImporter {
 public:
  explicit CountingImporter(std::size_t* count) : count_(count) {}
  std::shared_ptr<vx8importer::PreparedRecord> Prepare(vx8importer::RecordKind,
                                                      const vx8importer::InventoryRecord& record) const override {
    return std::make_shared<Keys>(record.size());
  }
  Result<vx8importer::RecordOutcome> Import(vx8importer::PreparedRecord& prepared) override {
    *count_ += static_cast<const Keys&>(prepared).count;
    return vx8importer::RecordOutcome::kImported;
  }
  Result<vx8importer::VpackOutcome> ImportVpack(const std::string&, vx8importer::ProgressMeter&) override {
    return vx8importer::VpackOutcome{};
  }

 private:
  struct Keys final : vx8importer::PreparedRecord {
    explicit Keys(std::size_t keys) : count(keys) {}
    std::vector<vx8importer::PreparedDocument> Documents() const override { return {}; }
    std::size_t count;
  };
  std::size_t* count_;
};

// A backup root whose instance.json holds `mebibytes` of kiosk-like records.
std::string WriteInventory(std::size_t mebibytes) {
  std::string root = (std::filesystem::temp_directory_path() / "products_bench_XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) std::abort();
  std::filesystem::create_directories(root + "/data");
  std::ofstream out(root + "/data/instance.json", std::ios::binary);
  const std::string record =
      R"({"productType":"KIOSK","deviceName":"KIOSK-FRONT-DESK-0042","deviceId":"5f1d7c2e9b1e8a0012345678",)"
      R"("ipAddress":"10.20.30.40","macAddress":"00:1a:2b:3c:4d:5e","osVersion":"Windows 10 Enterprise LTSC",)"
      R"("createdAt":1700000000123,"updatedAt":1700000999456,"groupId":"5f1d7c2e9b1e8a0087654321",)"
      R"("tags":["lobby","north"],"policy":{"scanTimeout":300,"usbEnabled":true}})"
      "\n";
  for (std::size_t written = 0; written < mebibytes << 20; written += record.size()) out << record;
  return root;
}

void BM_StreamInstances(benchmark::State& state) {
  const std::size_t mebibytes = static_cast<std::size_t>(state.range(0));
  const std::string root = WriteInventory(mebibytes);
  std::size_t count = 0;
  vx8importer::ProductsImporter importer = vx8importer::NewProductsImporter(root);
  importer.RegisterImporter("KIOSK", std::make_unique<CountingImporter>(&count));
  for (auto _ : state) {
    if (!importer.ImportInstances()) state.SkipWithError("import failed");
  }
  benchmark::DoNotOptimize(count);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (mebibytes << 20)));
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_StreamInstances)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
