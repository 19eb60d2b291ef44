// Each scanning service's importer uploads its vpack files with its own
// variant: the Core service to the bucket "zncore", ICAP to "znvantor-vpack".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "object_store.h"
#include "scratch_dir.h"
#include "signed_store.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"

namespace {

namespace fs = std::filesystem;

// Runs both importers against one store holding both buckets, so a file sent to the wrong one
// would be accepted there and only the lookups at the end would reveal it.
TEST(ScanningVpackUploadTest, EachServiceUploadsToItsOwnBucketAndBasePath) {
  // Both buckets exist, as in an installation.
  auto store = testsupport::ObjectStore::Start();
  ASSERT_TRUE(store) << store.error().message();
  auto s3 = awss3::NewAWSS3Client((*store)->endpoint(), (*store)->access_key_id(), (*store)->secret_access_key(),
                                  (*store)->region());
  ASSERT_TRUE(s3) << s3.error().message();
  // Uploads need no database.
  const mongodb::Client mongo{mongodb::ClientHandle()};

  auto scratch_dir = testsupport::ScratchDir::Create("scanning-vpack");
  ASSERT_TRUE(scratch_dir) << scratch_dir.error().message();
  const fs::path scratch = (*scratch_dir)->path();
  // The two trees have identical relative paths, and just the content names the product, so a
  // mix-up shows in the bytes read back.
  for (const char* product : {"zncore", "znicap"}) {
    fs::create_directories(scratch / product / "5.2.0" / "engines");
    std::ofstream(scratch / product / "5.2.0" / "engines" / "a.bin", std::ios::binary) << product << "-engine";
  }

  vx8importer::ProgressMeter progress;
  // The path given is the product's folder. What lies below it, 5.2.0/engines/a.bin, is appended
  // to the product's base path to form the object key.
  EXPECT_TRUE(zncore::NewCoreImport("root-account", mongo, *s3)->ImportVpack((scratch / "zncore").string(), progress));
  EXPECT_TRUE(znicap::NewICAPImport("root-account", mongo, *s3)->ImportVpack((scratch / "znicap").string(), progress));

  const s3test::SignedStore moto((*store)->moto_url(), (*store)->access_key_id(), (*store)->secret_access_key());
  // Returns the error text in place of the content when an object cannot be read, so a failed
  // comparison prints the reason.
  const auto object = [&](const std::string& bucket, const std::string& key) {
    auto stored = moto.GetObject(bucket, key);
    return stored ? stored->body : "missing: " + stored.error().message();
  };
  // For the Core service the bucket and the first part of the key are both "zncore"; for ICAP they
  // differ.
  EXPECT_EQ(object("zncore", "zncore/vpack/resources/5.2.0/engines/a.bin"), "zncore-engine");
  EXPECT_EQ(object("znvantor-vpack", "znicap/vpack/resources/5.2.0/engines/a.bin"), "znicap-engine");
}

}  // namespace
