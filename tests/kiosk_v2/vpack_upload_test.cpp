// The kiosk importers of both target generations upload each model's vpack
// files to the bucket "znvantor-vpack": QJ4 under "kiosk/windows", QJ5 under
// "kiosk/linux". Uploads need no database; records do.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/awss3/client.h"
#include "common/mongodb/client.h"
#include "object_store.h"
#include "scratch_dir.h"
#include "signed_store.h"
#include "vx8importer/product/kiosk/device_models.h"
#include "vx8importer/product/kiosk_common/errors.h"
#include "vx8importer/product/kiosk_v2/device_models.h"

namespace {

namespace fs = std::filesystem;

// Runs all four importers against one store, then reads the objects back through a different
// client from the one that uploaded them. A wrong base path therefore shows up as a missing key.
TEST(KioskVpackUploadTest, EachModelUploadsUnderItsOwnBasePath) {
  auto store = testsupport::ObjectStore::Start();
  ASSERT_TRUE(store) << store.error().message();
  auto s3 = awss3::NewAWSS3Client((*store)->endpoint(), (*store)->access_key_id(), (*store)->secret_access_key(),
                                  (*store)->region());
  ASSERT_TRUE(s3) << s3.error().message();
  // A client around an empty handle, so no database stands behind it. The uploads must work with
  // it all the same, and every Import below must end in ErrNoDatabase.
  const mongodb::Client mongo{mongodb::ClientHandle()};

  auto scratch_dir = testsupport::ScratchDir::Create("kiosk-vpack");
  ASSERT_TRUE(scratch_dir) << scratch_dir.error().message();
  const fs::path scratch = (*scratch_dir)->path();
  // The parent folders come first because std::ofstream creates none and would fail silently. The
  // stream is a temporary, so the file is closed and complete when the statement ends.
  const auto write = [&](const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  };
  // The folder names as the products importer finds them: "kiosk" and "qj5".
  write(scratch / "older" / "kiosk" / "3.1" / "agent" / "setup.zip", "older-qj4");
  // Each file has its own content, so a mix-up between importers that share a base path is caught
  // too, not only a missing object.
  write(scratch / "older" / "qj5" / "2.0" / "agent.tar", "older-qj5");
  write(scratch / "current" / "kiosk" / "3.2" / "x.zip", "current-qj4");
  write(scratch / "current" / "qj5" / "2.1" / "agent.tar", "current-qj5");

  const std::string root = "65f0a1b2c3d4e5f60718293a";
  // The order here must match `folders` below: importer i gets folder i.
  std::vector<std::unique_ptr<vx8importer::ProductImporter>> importers;
  importers.push_back(kiosk_common::NewDeviceImporter(kiosk::kQJ4Devices, root, mongo, *s3));
  importers.push_back(kiosk_common::NewDeviceImporter(kiosk::kQJ5Devices, root, mongo, *s3));
  importers.push_back(kiosk_common::NewDeviceImporter(kiosk_v2::kQJ4Devices, root, mongo, *s3));
  importers.push_back(kiosk_common::NewDeviceImporter(kiosk_v2::kQJ5Devices, root, mongo, *s3));
  const std::vector<fs::path> folders = {scratch / "older" / "kiosk", scratch / "older" / "qj5",
                                         scratch / "current" / "kiosk", scratch / "current" / "qj5"};
  vx8importer::ProgressMeter progress;
  for (std::size_t i = 0; i < importers.size(); ++i) {
    SCOPED_TRACE(folders[i].string());
    // The path below the given folder is kept and the folder's own name is not:
    // older/kiosk/3.1/agent/setup.zip ends up as kiosk/windows/3.1/agent/setup.zip.
    EXPECT_TRUE(importers[i]->ImportVpack(folders[i].string(), progress));
    // Without a database a record is refused, not imported half-way.
    vx8importer::ProductImporter& importer = *importers[i];
    // The record holds nothing but a product type, and the same one for the QJ5 importers, yet the
    // error must be the missing database in each case.
    const auto instance =
        importer.Import(*importer.Prepare(vx8importer::RecordKind::kInstance, nlohmann::json{{"productType", "KIOSK"}}));
    ASSERT_FALSE(instance);
    EXPECT_TRUE(errors::Is(instance.error(), kiosk_common::ErrNoDatabase));
    const auto group =
        importer.Import(*importer.Prepare(vx8importer::RecordKind::kGroup, nlohmann::json{{"productType", "KIOSK"}}));
    ASSERT_FALSE(group);
    EXPECT_TRUE(errors::Is(group.error(), kiosk_common::ErrNoDatabase));
  }

  const s3test::SignedStore moto((*store)->moto_url(), (*store)->access_key_id(), (*store)->secret_access_key());
  // A failed read becomes text instead of ending the test, so the comparison prints the store's
  // reason and the other keys are still checked.
  const auto object = [&](const std::string& key) {
    auto stored = moto.GetObject("znvantor-vpack", key);
    return stored ? stored->body : "missing: " + stored.error().message();
  };
  EXPECT_EQ(object("kiosk/windows/3.1/agent/setup.zip"), "older-qj4");
  EXPECT_EQ(object("kiosk/linux/2.0/agent.tar"), "older-qj5");
  EXPECT_EQ(object("kiosk/windows/3.2/x.zip"), "current-qj4");
  EXPECT_EQ(object("kiosk/linux/2.1/agent.tar"), "current-qj5");
}

}  // namespace
