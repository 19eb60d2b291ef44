#pragma once

// The collection `policy` of a scanning service's database: the policies of
// groups that have settings and, for services whose instances own a policy,
// the instances' own policies. The mapper builds them (ToGroupPolicy,
// ToInstancePolicy); this repository only stores them.

#include <optional>

#include "common/document/object_id.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/policy.h"
#include "vx8importer/product/scanning/variant.h"

namespace scanning {

class PolicyRepository {
 public:
  PolicyRepository(mongodb::CollectionHandle coll, GroupPolicyForm group_policy_form)
      : coll_(std::move(coll)), group_policy_form_(group_policy_form) {}

  // Writes the group's policy under its `_id` (the group's), with the keys
  // of the service's policy form, creating it when missing, and gives that
  // identifier. Fails with the store's error.
  Result<std::optional<document::ObjectId>> UpsertOne(const GroupPolicy& policy) const;

  // Writes the policy that holds an instance's settings under its `_id` (the
  // instance's), creating it when missing, and gives that identifier. Fails
  // with the store's error.
  Result<std::optional<document::ObjectId>> UpsertInstancePolicy(const InstancePolicy& policy) const;

 private:
  mongodb::CollectionHandle coll_;
  GroupPolicyForm group_policy_form_;
};

PolicyRepository NewPolicyRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
