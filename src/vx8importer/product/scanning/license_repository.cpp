/*
 * Stores licences in two steps: Encode builds the upsert without a store, and UpsertOne sends it
 * and reads the document back.
 */
#include "vx8importer/product/scanning/license_repository.h"

#include <string>

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"

namespace scanning {
namespace {

constexpr auto kByAccountAndInstance = document::Keys<License>("accountId", "instanceId");
// `_id` is left out because a licence has none when it is encoded; the read in UpsertOne is what
// brings it back for linking.
constexpr auto kImportedKeys =
    document::Keys<License>("accountId", "instanceId", "deploymentId", "expiration", "licenseType", "productName",
                            "licensedEngines", "productId", "maxDeviceCount", "isUsing");

}  // namespace

LicenseRepository NewLicenseRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return LicenseRepository(client.Collection(std::string(variant.database), "license"));
}

mongodb::EncodedUpdate LicenseRepository::Encode(const License& license) {
  // Works on a copy so the caller's licence stays unchanged while the written one is marked in
  // use.
  License in_use = license;
  in_use.IsUsing = true;
  return mongodb::EncodeUpdate(in_use, kByAccountAndInstance, kImportedKeys);
}

Result<License> LicenseRepository::UpsertOne(const mongodb::EncodedUpdate& encoded) const {
  return mongodb::SendUpdateAndRead<License>(coll_.get(), encoded, mongodb::IfNoMatch::kInsert);
}

}  // namespace scanning
