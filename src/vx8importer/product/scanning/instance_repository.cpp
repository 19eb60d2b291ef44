/*
 * Stores scanning-service instances by turning a record into a keyed update and sending it as an
 * upsert. The constructor's flag decides which key list is encoded and which record type the reply
 * is read into, so both must follow the same branch. Encode runs first and touches no collection;
 * UpsertOne sends its result and returns the stored record. Rewrite encodes again and sends in one
 * step.
 */
#include "vx8importer/product/scanning/instance_repository.h"

#include <string>
#include <utility>

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"

namespace scanning {
namespace {

// The match leaves out `_id`: an instance is found by its account and deployment, and these two
// keys must be filled before encoding.
constexpr auto kByAccountAndDeployment = document::Keys<Vx10Instance>("accountId", "deploymentId");

// Core's keys: every key of a Core instance as it is read back.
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

mongodb::EncodedUpdate InstanceRepository::Encode(const Vx10Instance& instance) const {
  if (writes_policy_id_) return mongodb::EncodeUpdate(instance, kByAccountAndDeployment, kImportedKeysWithPolicy);
  return mongodb::EncodeUpdate(instance, kByAccountAndDeployment, kImportedKeys);
}

Result<Vx10Instance> InstanceRepository::UpsertOne(const mongodb::EncodedUpdate& encoded) const {
  using mongodb::IfNoMatch;
  // With a policy the reply is read as the full record; otherwise it is read through the Core
  // record type.
  if (writes_policy_id_) return mongodb::SendUpdateAndRead<Vx10Instance>(coll_.get(), encoded, IfNoMatch::kInsert);
  Result<Vx10CoreInstance> stored = mongodb::SendUpdateAndRead<Vx10CoreInstance>(coll_.get(), encoded, IfNoMatch::kInsert);
  if (!stored) return Fail(stored.error());
  // Moves the Vx10Instance part out of the Core record, so callers handle one type for either
  // service.
  return static_cast<Vx10Instance&&>(std::move(*stored));
}

// Encodes afresh because the record may have changed since the first write, for example by gaining
// the licence link that ToVx10Instance leaves empty.
Status InstanceRepository::Rewrite(const Vx10Instance& instance) const {
  return mongodb::SendUpdateAndFind(coll_.get(), Encode(instance), mongodb::IfNoMatch::kInsert);
}

}  // namespace scanning
