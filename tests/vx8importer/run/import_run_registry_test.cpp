// The table of product importers.

#include "vx8importer/run/product_importer_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "products_log_capture.h"
#include "stand_in_importer_table.h"
#include "vx8importer/product/kiosk/device_models.h"
#include "vx8importer/product/kiosk_v2/device_models.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;
using testing::g_built;
using testing::g_seen;
using testing::kRootAccount;
using testing::kStandInTable;
using testing::UnreachedS3Client;

TEST(ProductImporterTableTest, EachTargetGetsTheImportersOfItsGeneration) {
  mongodb::Client mongo{mongodb::ClientHandle()};
  auto s3 = UnreachedS3Client();
  ASSERT_TRUE(s3.has_value()) << s3.error().message();

  struct Case {
    TargetGeneration generation;
    std::vector<std::string> built;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {TargetGeneration::kBefore2508,
       {"kiosk-first-generation 65a1b2c3d4e5f60718293a4b import", "core 65a1b2c3d4e5f60718293a4b import"},
       {"instance kiosk-first-generation", "group core"}},
      {TargetGeneration::kFrom2508,
       {"kiosk-second-generation 65a1b2c3d4e5f60718293a4b import", "core 65a1b2c3d4e5f60718293a4b import"},
       {"instance kiosk-second-generation", "group core"}},
  };
  for (const Case& c : cases) {
    // Both lists are globals shared by all cases. Without emptying them, the second case would
    // find four entries in each instead of its own two.
    g_seen.clear();
    g_built.clear();
    ProductsImporter importer = NewProductsImporter("/nowhere");
    RegisterProductImporters(importer, kStandInTable, c.generation, {kRootAccount, mongo, *s3});
    testing::CaptureLog([&] {
      (void)importer.ImportRecord(RecordKind::kInstance, InventoryRecord{{"productType", "KIOSK"}});
      (void)importer.ImportRecord(RecordKind::kGroup, InventoryRecord{{"productType", "ZNCORE"}});
    });
    std::vector<std::string> built;
    for (const testing::Built& each : g_built) {
      built.push_back(each.line);
      // Compares addresses: an importer must be handed the very client given at registration, not
      // another one like it.
      EXPECT_EQ(each.client, &mongo) << each.line;
    }
    EXPECT_EQ(built, c.built);
    EXPECT_EQ(g_seen, c.seen);
  }
}

// The importer a line of the real table builds, by its type.
std::string BuiltImporter(const ProductImporterRegistration& registration,
                          const ProductImporterDependencies& dependencies) {
  // The importer lives until this function returns; the raw pointer only serves the casts below,
  // and the name goes back by value.
  const std::unique_ptr<ProductImporter> made = registration.make(dependencies);
  const ProductImporter* importer = made.get();
  // The kiosk importers are told apart by their form.
  if (const auto* qj4 = dynamic_cast<const kiosk::QJ4Importer*>(importer)) {
    // The form is recognised by its address, so a form with equal content in another object does
    // not count. An importer of the right class with another form falls through to the last line.
    if (&qj4->form() == &kiosk::kQJ4Devices) return "kiosk::QJ4Importer";
  }
  if (const auto* qj4 = dynamic_cast<const kiosk_v2::QJ4Importer*>(importer)) {
    if (&qj4->form() == &kiosk_v2::kQJ4Devices) return "kiosk_v2::QJ4Importer";
  }
  // Both generations use the same class for this device, so the cast alone cannot tell them apart
  // and the form decides between the two names.
  if (const auto* qj5 = dynamic_cast<const kiosk_common::DeviceImporter<kiosk_common::VX10QJ5>*>(importer)) {
    if (&qj5->form() == &kiosk::kQJ5Devices) return "kiosk::QJ5Importer";
    if (&qj5->form() == &kiosk_v2::kQJ5Devices) return "kiosk_v2::QJ5Importer";
  }
  // Core and ICAP share one importer, told apart by the service it imports.
  if (const auto* service = dynamic_cast<const scanning::ServiceImporter*>(importer)) {
    // Compared by product type, since both services answer to the same cast.
    if (service->variant().product_type == zncore::kVariant.product_type) return "zncore::CoreImporter";
    if (service->variant().product_type == znicap::kVariant.product_type) return "znicap::ZNICAPImporter";
  }
  // Also reached by a known class with an unknown form or service. The text then turns up in the
  // list of served importers and fails the comparison with the row's product type beside it.
  return "another importer";
}

TEST(ProductImporterTableTest, KiosksAreImportedInTheFormOfTheTargetsGeneration) {
  mongodb::Client mongo{mongodb::ClientHandle()};
  auto s3 = UnreachedS3Client();
  ASSERT_TRUE(s3.has_value()) << s3.error().message();
  const ProductImporterDependencies dependencies{kRootAccount, mongo, *s3};

  // Gives one text per row that serves the generation, in table order, for example "KIOSK
  // kiosk::QJ4Importer". ElementsAre therefore pins the order of the rows as well as their choice.
  const auto served = [&](TargetGeneration generation) {
    std::vector<std::string> importers;
    for (const ProductImporterRegistration& registration : ProductImporterTable()) {
      // The kiosk rows differ by generation, while the ZNCORE and ZNICAP importers are expected in
      // both lists.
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
  auto s3 = UnreachedS3Client();
  ASSERT_TRUE(s3.has_value());
  RegisterProductImporters(importer, ProductImporterTable(), TargetGeneration::kFrom2508, {kRootAccount, mongo, *s3});

  // Declared outside the lambda because CaptureLog hands back the log, not the outcome.
  Result<RecordOutcome> result;
  // Product types match exactly: a lower-case kiosk type has no importer.
  auto log = testing::CaptureLog([&] { result = importer.ImportRecord(RecordKind::kInstance, InventoryRecord{{"productType", "kiosk"}}); });

  ASSERT_TRUE(result.has_value());
  // A missing importer is an outcome, not an error: the result holds a value, and the record is
  // counted in the tally of its kind.
  EXPECT_EQ(*result, RecordOutcome::kNoImporter);
  EXPECT_EQ(importer.tally().without_importer().instances, 1u);
  EXPECT_THAT(testing::LevelsAndMessages(log),
              ElementsAre("info No instance importer implementation found for product type: kiosk"));
}

}  // namespace
}  // namespace vx8importer
