#include "vx8importer/product/scanning/instance_repository.h"

#include <string>

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"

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
  return InstanceRepository(client.Collection(std::string(variant.database), "instance"),
                            variant.instance_owns_policy);
}

Result<Vx10Instance> InstanceRepository::UpsertOne(const Vx10Instance& instance) const {
  using mongodb::IfNoMatch;
  return writes_policy_id_ ? mongodb::UpdateByKeysAndRead(coll_.get(), instance, kByAccountAndDeployment,
                                                          kImportedKeysWithPolicy, IfNoMatch::kInsert)
                           : mongodb::UpdateByKeysAndRead(coll_.get(), instance, kByAccountAndDeployment,
                                                          kImportedKeys, IfNoMatch::kInsert);
}

}  // namespace scanning
