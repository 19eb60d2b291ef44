/*
 * Splits an upsert into building its documents and sending them. Encode's result is passed to
 * UpsertOne, and only the second step touches the collection.
 */
#include "vx8importer/product/vantor/service_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace vantor {
namespace {

// This pair identifies a service, so the same `serviceID` under two accounts gives two documents.
constexpr auto kByAccountAndServiceID = document::Keys<Service>("account_id", "serviceID");
// Only keys listed here are written, so a new `Service` field stays unsaved until its key is
// added.
constexpr auto kUpsertedKeys = document::Keys<Service>(
    "serviceID", "productType", "account_id", "groupID", "lastSeen", "localIP", "os", "serviceName", "status",
    "version", "vpackVersion", "healthStatus", "deploymentID", "lastReport", "healthStatusMessage");

}  // namespace

ServiceRepository NewServiceRepository(const mongodb::Client& client) {
  return ServiceRepository(client.Collection(kConsoleDatabase, kServiceCollection));
}

mongodb::EncodedUpdate ServiceRepository::Encode(const Service& service) {
  return mongodb::EncodeUpdate(service, kByAccountAndServiceID, kUpsertedKeys);
}

Status ServiceRepository::UpsertOne(const mongodb::EncodedUpdate& encoded) const {
  return mongodb::SendUpdate(coll_.get(), encoded, mongodb::IfNoMatch::kInsert);
}

}  // namespace vantor
