#pragma once

// A table of stand-in product importers for the tests of what a run makes of
// a table: a kiosk line for each target generation and a Core line for every
// target. Each importer notes what it was built with, and names its line in
// every record it gets.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "errors/error.h"
#include "record_importer.h"
#include "vx8importer/inventory/products_importer.h"
#include "vx8importer/run/product_importer_registry.h"

namespace vx8importer::testing {

// What the importers got, "<instance|group|vpack> <line>", in order.
inline std::vector<std::string> g_seen;

// What each importer was built with, in the order built.
struct Built {
  std::string line;  // "<line> <root account> <preview|import>"
  const mongodb::Client* client;
  const RecordsInFlight* records_in_flight;
};
inline std::vector<Built> g_built;

class NamedImporter : public RecordImporter {
 public:
  explicit NamedImporter(std::string line) : line_(std::move(line)) {}
  Result<RecordOutcome> ImportGroup(const InventoryRecord&) override { return Seen("group"); }
  Result<RecordOutcome> ImportInstance(const InventoryRecord&) override { return Seen("instance"); }
  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override {
    Seen("vpack");
    return VpackOutcome{};
  }

 private:
  RecordOutcome Seen(const std::string& what) {
    g_seen.push_back(what + " " + line_);
    return RecordOutcome::kImported;
  }
  std::string line_;
};

template <const char* kLine>
std::unique_ptr<ProductImporter> MakeNamed(const ProductImporterDependencies& dependencies) {
  g_built.push_back({std::string(kLine) + " " + dependencies.root_account_id +
                         (dependencies.pass == Pass::kPreview ? " preview" : " import"),
                     &dependencies.mongo, dependencies.records_in_flight});
  return std::make_unique<NamedImporter>(kLine);
}

inline constexpr char kKioskFirst[] = "kiosk-first-generation";
inline constexpr char kKioskSecond[] = "kiosk-second-generation";
inline constexpr char kCore[] = "core";

inline constexpr ProductImporterRegistration kStandInTable[] = {
    {"KIOSK", ProductImporterRegistration::Targets::kBefore2508Only, &MakeNamed<kKioskFirst>},
    {"KIOSK", ProductImporterRegistration::Targets::kFrom2508Only, &MakeNamed<kKioskSecond>},
    {"ZNCORE", ProductImporterRegistration::Targets::kAll, &MakeNamed<kCore>},
};

inline const std::string kRootAccount = "65a1b2c3d4e5f60718293a4b";

// A client of an object store that no importer of these tests reaches.
inline Result<awss3::Client> UnreachedS3Client() {
  return awss3::NewAWSS3Client("http://127.0.0.1:9/vantor/files", "id", "not-a-real-secret", "us-east-1");
}

}  // namespace vx8importer::testing
