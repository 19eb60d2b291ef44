#include "vx8importer/product/scanning/instance_repository.h"

#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "vx8importer/product/scanning/collection_access.h"

namespace scanning {
namespace {

constexpr auto kByAccountAndDeployment = document::Keys<Vx10Instance>("accountId", "deploymentId");

constexpr auto kImportedKeys = document::Keys<Vx10Instance>(
    "_id", "accountId", "deploymentId", "groupId", "licenseId", "enrolledAt", "lastSeen", "lastSyncSettings",
    "lastReported", "name", "url", "version", "vpackVersion", "policyVpackVersion", "platform", "remoteIp", "status",
    "healthStatus", "settings", "statusMessages", "vpackEnabled", "vpackReceived", "inheritFromPolicy");

// The same keys with the instance's own policy after its licence.
constexpr auto kImportedKeysWithPolicy = document::Keys<Vx10Instance>(
    "_id", "accountId", "deploymentId", "groupId", "licenseId", "policyId", "enrolledAt", "lastSeen",
    "lastSyncSettings", "lastReported", "name", "url", "version", "vpackVersion", "policyVpackVersion", "platform",
    "remoteIp", "status", "healthStatus", "settings", "statusMessages", "vpackEnabled", "vpackReceived",
    "inheritFromPolicy");

}  // namespace

InstanceRepository NewInstanceRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return InstanceRepository(CollectionOf(client, variant.database, "instance"),
                            variant.instance_owns_policy);
}

Result<Vx10Instance> InstanceRepository::UpsertOne(const Vx10Instance& instance) const {
  const Result<document::Bson> filter = document::EncodeKeys(instance, kByAccountAndDeployment);
  const Result<document::Bson> update = writes_policy_id_ ? document::SetUpdate(instance, kImportedKeysWithPolicy)
                                                          : document::SetUpdate(instance, kImportedKeys);
  if (Status written = Upsert(coll_.get(), filter, update); !written) return Fail(written.error());
  return mongodb::FindExisting<Vx10Instance>(coll_.get(), **filter);
}

}  // namespace scanning
