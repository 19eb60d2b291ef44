#include "vx8importer/product/scanning/policy_repository.h"

#include "common/document/key_list.h"
#include "vx8importer/product/scanning/collection_access.h"
#include "vx8importer/product/scanning/mapper.h"

namespace scanning {
namespace {

constexpr auto kGroupPolicyByID = document::Keys<GroupPolicy>("_id");
constexpr auto kInstancePolicyByID = document::Keys<InstancePolicy>("_id");

constexpr auto kGroupPolicyWithDefaultFlag = document::Keys<GroupPolicy>(
    "_id", "name", "description", "accountId", "vpackVersion", "platform", "fromInstanceGroupName", "lastUpdate",
    "createdAt", "groupIds", "settings", "isDefault");
constexpr auto kGroupPolicyFromInstance = document::Keys<GroupPolicy>(
    "_id", "name", "description", "accountId", "vpackVersion", "platform", "fromInstanceGroupName",
    "fromInstanceId", "lastUpdated", "createdAt", "groupIds", "settings");

constexpr auto kInstancePolicyKeys = document::Keys<InstancePolicy>("_id", "accountId", "settings");

}  // namespace

PolicyRepository NewPolicyRepository(const mongodb::Client& client, const ServiceVariant& variant) {
  return PolicyRepository(CollectionOf(client, variant.database, "policy"), variant.group_policy_form);
}

Result<std::optional<document::ObjectId>> PolicyRepository::UpsertOne(const Vx8Group& group) const {
  Result<GroupPolicy> policy = ToGroupPolicy(group, group_policy_form_);
  if (!policy) return Fail(policy.error());
  const Result<document::Bson> update = group_policy_form_ == GroupPolicyForm::kFromInstance
                                            ? document::SetUpdate(*policy, kGroupPolicyFromInstance)
                                            : document::SetUpdate(*policy, kGroupPolicyWithDefaultFlag);
  if (Status written = Upsert(coll_.get(), document::EncodeKeys(*policy, kGroupPolicyByID), update); !written) {
    return Fail(written.error());
  }
  return policy->ID;
}

Result<std::optional<document::ObjectId>> PolicyRepository::UpsertInstancePolicy(const Vx8Instance& instance) const {
  Result<InstancePolicy> policy = ToInstancePolicy(instance);
  if (!policy) return Fail(policy.error());
  if (Status written = Upsert(coll_.get(), document::EncodeKeys(*policy, kInstancePolicyByID),
                              document::SetUpdate(*policy, kInstancePolicyKeys));
      !written) {
    return Fail(written.error());
  }
  return policy->ID;
}

}  // namespace scanning
