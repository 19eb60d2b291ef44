// Each scanning service's importer uploads its vpack files with its own
// variant: the Core service to the bucket "zncore", ICAP to "znvantor-vpack".

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "moto_server.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"

namespace {

namespace fs = std::filesystem;

TEST(ScanningVpackUploadTest, EachServiceUploadsToItsOwnBucketAndBasePath) {
  auto server = s3test::MotoServer::Start();
  ASSERT_TRUE(server) << server.error().message();
  for (const char* bucket : {"zncore", "znvantor-vpack"}) ASSERT_TRUE((*server)->store().CreateBucket(bucket));
  auto s3 = awss3::NewAWSS3Client((*server)->endpoint(), (*server)->access_key_id(),
                                  (*server)->secret_access_key(), "us-east-1");
  ASSERT_TRUE(s3) << s3.error().message();
  // Uploads need no database.
  const mongodb::Client mongo{mongodb::ClientHandle()};

  std::string pattern = (fs::temp_directory_path() / "scanning-vpack-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  for (const char* product : {"zncore", "znicap"}) {
    fs::create_directories(scratch / product / "5.2.0" / "engines");
    std::ofstream(scratch / product / "5.2.0" / "engines" / "a.bin", std::ios::binary) << product << "-engine";
  }

  EXPECT_TRUE(zncore::NewCoreImport("root-account", mongo, *s3)->ImportVpack((scratch / "zncore").string()));
  EXPECT_TRUE(znicap::NewICAPImport("root-account", mongo, *s3)->ImportVpack((scratch / "znicap").string()));
  fs::remove_all(scratch);

  const auto object = [&](const std::string& bucket, const std::string& key) {
    auto stored = (*server)->store().GetObject(bucket, key);
    return stored ? stored->body : "missing: " + stored.error().message();
  };
  EXPECT_EQ(object("zncore", "zncore/vpack/resources/5.2.0/engines/a.bin"), "zncore-engine");
  EXPECT_EQ(object("znvantor-vpack", "znicap/vpack/resources/5.2.0/engines/a.bin"), "znicap-engine");
}

}  // namespace
