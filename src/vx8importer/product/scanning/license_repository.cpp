#include "vx8importer/product/scanning/license_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "vx8importer/product/scanning/collection_access.h"

namespace scanning {
namespace {

constexpr auto kByAccountAndInstance = document::Keys<License>("accountId", "instanceId");
constexpr auto kImportedKeys =
    document::Keys<License>("accountId", "instanceId", "deploymentId", "expiration", "licenseType", "productName",
                            "licensedEngines", "productId", "maxDeviceCount", "isUsing");

}  // namespace

LicenseRepository NewLicenseRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return LicenseRepository(CollectionOf(client, variant.database, "license"));
}

Result<License> LicenseRepository::UpsertOne(const License& license) const {
  License in_use = license;
  in_use.IsUsing = true;
  const Result<document::Bson> filter = document::EncodeKeys(in_use, kByAccountAndInstance);
  if (Status written = Upsert(coll_.get(), filter, document::SetUpdate(in_use, kImportedKeys)); !written) {
    return Fail(written.error());
  }
  return mongodb::FindExisting<License>(coll_.get(), **filter);
}

}  // namespace scanning
