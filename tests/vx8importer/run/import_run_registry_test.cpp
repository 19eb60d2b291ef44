// The table of product importers.

#include "vx8importer/run/product_importer_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "products_log_capture.h"
#include "vx8importer/product/kiosk/importers.h"
#include "vx8importer/product/kiosk_v2/importers.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;

// Names the registration that built it in every record it receives.
class NamedImporter : public ProductImporter {
 public:
  NamedImporter(std::string name, std::vector<std::string>* seen) : name_(std::move(name)), seen_(seen) {}
  Result<RecordOutcome> ImportGroup(const InventoryRecord&) override { return Seen("group"); }
  Result<RecordOutcome> ImportInstance(const InventoryRecord&) override { return Seen("instance"); }
  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override {
    Seen("vpack");
    return VpackOutcome{};
  }

 private:
  RecordOutcome Seen(const std::string& what) {
    seen_->push_back(what + " " + name_);
    return RecordOutcome::kImported;
  }
  std::string name_;
  std::vector<std::string>* seen_;
};

std::vector<std::string> g_seen;
std::vector<std::string> g_built_for;

template <const char* kName>
std::unique_ptr<ProductImporter> Make(const ProductImporterDependencies& dependencies) {
  g_built_for.push_back(std::string(kName) + " " + dependencies.root_account_id);
  return std::make_unique<NamedImporter>(kName, &g_seen);
}

constexpr char kKioskFirst[] = "kiosk-first-generation";
constexpr char kKioskSecond[] = "kiosk-second-generation";
constexpr char kCore[] = "core";

TEST(ProductImporterTableTest, EachTargetGetsTheImportersOfItsGeneration) {
  using Targets = ProductImporterRegistration::Targets;
  const std::vector<ProductImporterRegistration> table = {
      {"KIOSK", Targets::kBefore2508Only, &Make<kKioskFirst>},
      {"KIOSK", Targets::kFrom2508Only, &Make<kKioskSecond>},
      {"ZNCORE", Targets::kAll, &Make<kCore>},
  };
  mongodb::Client mongo{mongodb::ClientHandle()};
  auto s3 = awss3::NewAWSS3Client("http://127.0.0.1:9/vantor/files", "id", "not-a-real-secret", "us-east-1");
  ASSERT_TRUE(s3.has_value()) << s3.error().message();
  const std::string root_account = "65a1b2c3d4e5f60718293a4b";

  struct Case {
    TargetGeneration generation;
    std::vector<std::string> built;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {TargetGeneration::kBefore2508,
       {"kiosk-first-generation 65a1b2c3d4e5f60718293a4b", "core 65a1b2c3d4e5f60718293a4b"},
       {"instance kiosk-first-generation", "group core"}},
      {TargetGeneration::kFrom2508,
       {"kiosk-second-generation 65a1b2c3d4e5f60718293a4b", "core 65a1b2c3d4e5f60718293a4b"},
       {"instance kiosk-second-generation", "group core"}},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    g_built_for.clear();
    ProductsImporter importer = NewProductsImporter("/nowhere");
    RegisterProductImporters(importer, table, c.generation, {root_account, mongo, *s3});
    testing::CaptureLog([&] {
      (void)importer.ImportInstance(InventoryRecord{{"productType", "KIOSK"}});
      (void)importer.ImportGroup(InventoryRecord{{"productType", "ZNCORE"}});
    });
    EXPECT_EQ(g_built_for, c.built);
    EXPECT_EQ(g_seen, c.seen);
  }
}

// The importer a line of the real table builds, by its type.
std::string BuiltImporter(const ProductImporterRegistration& registration,
                          const ProductImporterDependencies& dependencies) {
  const std::unique_ptr<ProductImporter> made = registration.make(dependencies);
  const ProductImporter* importer = made.get();
  if (dynamic_cast<const kiosk::QJ4Importer*>(importer)) return "kiosk::QJ4Importer";
  if (dynamic_cast<const kiosk::QJ5Importer*>(importer)) return "kiosk::QJ5Importer";
  if (dynamic_cast<const kiosk_v2::QJ4Importer*>(importer)) return "kiosk_v2::QJ4Importer";
  if (dynamic_cast<const kiosk_v2::QJ5Importer*>(importer)) return "kiosk_v2::QJ5Importer";
  if (dynamic_cast<const zncore::CoreImporter*>(importer)) return "zncore::CoreImporter";
  if (dynamic_cast<const znicap::ZNICAPImporter*>(importer)) return "znicap::ZNICAPImporter";
  return "another importer";
}

TEST(ProductImporterTableTest, KiosksAreImportedInTheFormOfTheTargetsGeneration) {
  mongodb::Client mongo{mongodb::ClientHandle()};
  auto s3 = awss3::NewAWSS3Client("http://127.0.0.1:9/vantor/files", "id", "not-a-real-secret", "us-east-1");
  ASSERT_TRUE(s3.has_value()) << s3.error().message();
  const std::string root_account = "65a1b2c3d4e5f60718293a4b";
  const ProductImporterDependencies dependencies{root_account, mongo, *s3};

  const auto served = [&](TargetGeneration generation) {
    std::vector<std::string> importers;
    for (const ProductImporterRegistration& registration : ProductImporterTable()) {
      if (!registration.Serves(generation)) continue;
      importers.push_back(std::string(registration.product_type) + " " + BuiltImporter(registration, dependencies));
    }
    return importers;
  };
  EXPECT_THAT(served(TargetGeneration::kBefore2508),
              ElementsAre("KIOSK kiosk::QJ4Importer", "QJ5 kiosk::QJ5Importer", "ZNCORE zncore::CoreImporter",
                          "ZNICAP znicap::ZNICAPImporter"));
  EXPECT_THAT(served(TargetGeneration::kFrom2508),
              ElementsAre("KIOSK kiosk_v2::QJ4Importer", "QJ5 kiosk_v2::QJ5Importer", "ZNCORE zncore::CoreImporter",
                          "ZNICAP znicap::ZNICAPImporter"));
}

TEST(ProductImporterTableTest, AProductWithoutImporterIsSkippedWithAnInfoLine) {
  ProductsImporter importer = NewProductsImporter("/nowhere");
  mongodb::Client mongo{mongodb::ClientHandle()};
  auto s3 = awss3::NewAWSS3Client("http://127.0.0.1:9/vantor/files", "id", "not-a-real-secret", "us-east-1");
  ASSERT_TRUE(s3.has_value());
  const std::string root_account = "65a1b2c3d4e5f60718293a4b";
  RegisterProductImporters(importer, ProductImporterTable(), TargetGeneration::kFrom2508, {root_account, mongo, *s3});

  Result<RecordOutcome> result;
  // Product types match exactly: a lower-case kiosk type has no importer.
  auto log = testing::CaptureLog([&] { result = importer.ImportInstance(InventoryRecord{{"productType", "kiosk"}}); });

  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, RecordOutcome::kNoImporter);
  EXPECT_EQ(importer.tally().without_importer().instances, 1u);
  EXPECT_THAT(testing::LevelsAndMessages(log),
              ElementsAre("info No instance importer implementation found for product type: kiosk"));
}

}  // namespace
}  // namespace vx8importer
