#include "vx8importer/product/scanning/policy_repository.h"

#include <string>

#include "common/document/key_list.h"
#include "common/mongodb/keyed_update.h"

namespace scanning {
namespace {

using mongodb::IfNoMatch;

constexpr auto kGroupPolicyByID = document::Keys<GroupPolicy>("_id");
constexpr auto kInstancePolicyByID = document::Keys<InstancePolicy>("_id");

// The two group lists differ in three keys: this one has `lastUpdate` and `isDefault`, the other
// `lastUpdated` and `fromInstanceId`. A field added to the policy is not written until its key is
// listed here.
constexpr auto kGroupPolicyWithDefaultFlag = document::Keys<GroupPolicy>(
    "_id", "name", "description", "accountId", "vpackVersion", "platform", "fromInstanceGroupName", "lastUpdate",
    "createdAt", "groupIds", "settings", "isDefault");
constexpr auto kGroupPolicyFromInstance = document::Keys<GroupPolicy>(
    "_id", "name", "description", "accountId", "vpackVersion", "platform", "fromInstanceGroupName",
    "fromInstanceId", "lastUpdated", "createdAt", "groupIds", "settings");

constexpr auto kInstancePolicyKeys = document::Keys<InstancePolicy>("_id", "accountId", "settings");

}  // namespace

PolicyRepository NewPolicyRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return PolicyRepository(client.Collection(std::string(variant.database), "policy"), variant.group_policy_form);
}

mongodb::EncodedUpdate PolicyRepository::EncodeGroupPolicy(const GroupPolicy& policy) const {
  if (group_policy_form_ == GroupPolicyForm::kFromInstance) {
    return mongodb::EncodeUpdate(policy, kGroupPolicyByID, kGroupPolicyFromInstance);
  }
  return mongodb::EncodeUpdate(policy, kGroupPolicyByID, kGroupPolicyWithDefaultFlag);
}

Status PolicyRepository::UpsertGroupPolicy(const mongodb::EncodedUpdate& encoded) const {
  return mongodb::SendUpdate(coll_.get(), encoded, IfNoMatch::kInsert);
}

mongodb::EncodedUpdate PolicyRepository::EncodeInstancePolicy(const InstancePolicy& policy) {
  return mongodb::EncodeUpdate(policy, kInstancePolicyByID, kInstancePolicyKeys);
}

Status PolicyRepository::UpsertInstancePolicy(const mongodb::EncodedUpdate& encoded) const {
  return mongodb::SendUpdate(coll_.get(), encoded, IfNoMatch::kInsert);
}

}  // namespace scanning
