#include "vx8importer/product/vantor/service_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace vantor {
namespace {

constexpr auto kByAccountAndServiceID = document::Keys<Service>("account_id", "serviceID");
constexpr auto kUpsertedKeys = document::Keys<Service>(
    "serviceID", "productType", "account_id", "groupID", "lastSeen", "localIP", "os", "serviceName", "status",
    "version", "vpackVersion", "healthStatus", "deploymentID", "lastReport", "healthStatusMessage");

}  // namespace

ServiceRepository NewServiceRepository(const mongodb::Client& client) {
  return ServiceRepository(client.Collection(kConsoleDatabase, kServiceCollection));
}

Status ServiceRepository::UpsertOne(const Service& service) const {
  Result<document::Bson> filter = document::EncodeKeys(service, kByAccountAndServiceID);
  if (!filter) return Fail(filter.error());
  Result<document::Bson> update = document::SetUpdate(service, kUpsertedKeys);
  if (!update) return Fail(update.error());
  return mongodb::UpdateOne(coll_.get(), **filter, **update, /*upsert=*/true);
}

}  // namespace vantor
