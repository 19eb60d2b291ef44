// An importer built without a database client (the orchestrator's table is
// built that way in its own tests) refuses records instead of crashing.

#include <gtest/gtest.h>

#include "inventory_record.h"
#include "sample_records.h"
#include "vx8importer/product/scanning/errors.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"

namespace {

TEST(ImporterWithoutDatabaseTest, RefusesEveryRecord) {
  // The client wraps an empty handle, so there is no connection behind it; the importers have to
  // notice this themselves before using it.
  const mongodb::Client mongo{mongodb::ClientHandle()};
  auto s3 = awss3::NewAWSS3Client("http://127.0.0.1:9", "id", "not-a-real-secret", "us-east-1");
  // The factories below dereference this result, so the test must stop here if no client was made.
  ASSERT_TRUE(s3) << s3.error().message();
  // Both importers are held through their common base, so one loop puts the same two records to
  // each.
  std::unique_ptr<vx8importer::ProductImporter> importers[] = {zncore::NewCoreImport("root-account", mongo, *s3),
                                                               znicap::NewICAPImport("root-account", mongo, *s3)};
  for (const auto& importer : importers) {
    const Status instance = importer->ImportInstance(scanningtest::InventoryRecord(scanningtest::kInstanceWithLicense));
    ASSERT_FALSE(instance);
    // The error is matched by identity, not by its text, so the wording may change freely.
    EXPECT_TRUE(errors::Is(instance.error(), scanning::ErrNoDatabase));
    const Status group = importer->ImportGroup(scanningtest::InventoryRecord(scanningtest::kGroupWithSettings));
    ASSERT_FALSE(group);
    EXPECT_TRUE(errors::Is(group.error(), scanning::ErrNoDatabase));
  }
}

}  // namespace
